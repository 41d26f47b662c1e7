// The applications of a desktop whose windows come from a model kept current by the desktop
// itself (a compositor script or shell extension): windows grouped by the application each
// belongs to, as the window engine reads them.
#pragma once

#include "platform/WindowSystem.h"
#include "platform/xdg/ApplicationIdentity.h"
#include "platform/xdg/SandboxedApplication.h"

#include <QHash>
#include <QString>

#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tavorin {

// `Model::windows()` lists the windows oldest first; a window has id, pid, normal, dialog and
// skipTaskbar.
template <class Model, class Window> class ModelApplications {
public:
    struct Application {
        RunningApplication record;
        std::vector<WindowId> windows; // oldest first
    };
    using HintsOf = WindowIdentityHints (*)(const Window&);
    // A name for an application whose desktop entry names none.
    using FallbackName = QString (*)(const Window&);

    ModelApplications(const Model& model, DesktopEntryIndex& entries, HintsOf hintsOf,
                      FallbackName fallbackName)
        : model_(model), identifier_(entries, &ApplicationIdentifier::processExecutable,
                                     [](qint32 pid) { return sandboxedApplicationId(pid); }),
          hintsOf_(hintsOf), fallbackName_(fallbackName) {}

    // Grouping is redone on the next read: a change may add a window, or change what makes
    // an application regular (window type, taskbar). A window keeps its application.
    void regroup() { applications_.reset(); }
    void forgetWindow(WindowId id) { identities_.erase(id); }
    void forgetGoneWindows() {
        for (auto it = identities_.begin(); it != identities_.end();)
            it = model_.window(it->first) ? std::next(it) : identities_.erase(it);
    }
    void forgetAll() {
        identities_.clear();
        applications_.reset();
    }

    const std::vector<Application>& groups() {
        if (applications_)
            return *applications_;
        applications_.emplace();
        QHash<QString, size_t> byId;
        std::unordered_set<qint32> usedPids;
        for (const Window* window : model_.windows()) {
            auto known = identities_.find(window->id);
            if (known == identities_.end())
                known =
                    identities_.emplace(window->id, identifier_.identify(hintsOf_(*window))).first;
            const ApplicationIdentity& identity = known->second;
            auto slot = byId.find(identity.id);
            if (slot == byId.end()) {
                Application application;
                application.record.appId = identity.id;
                const QString name =
                    identity.name.isEmpty() ? fallbackName_(*window) : identity.name;
                if (!name.isEmpty())
                    application.record.name = name;
                application.record.role = ApplicationRole::Accessory;
                slot = byId.insert(identity.id, applications_->size());
                applications_->push_back(std::move(application));
            }
            Application& application = (*applications_)[*slot];
            application.windows.push_back(window->id);
            if (application.record.pid == 0 && window->pid > 0)
                application.record.pid = window->pid;
            if ((window->normal || window->dialog) && !window->skipTaskbar)
                application.record.role = ApplicationRole::Regular;
        }
        for (Application& application : *applications_) {
            qint32& pid = application.record.pid;
            if (pid == 0 || usedPids.count(pid))
                pid = syntheticProcessIdentifier(*application.record.appId);
            usedPids.insert(pid);
        }
        return *applications_;
    }

    const Application* applicationOf(qint32 pid) {
        for (const Application& application : groups())
            if (application.record.pid == pid)
                return &application;
        return nullptr;
    }

    std::map<WindowId, const RunningApplication*> owners() {
        std::map<WindowId, const RunningApplication*> owners;
        for (const Application& application : groups())
            for (WindowId id : application.windows)
                owners[id] = &application.record;
        return owners;
    }

    std::vector<RunningApplication> applications() {
        std::vector<RunningApplication> list;
        for (const Application& application : groups())
            list.push_back(application.record);
        return list;
    }

    std::optional<RunningApplication> application(qint32 pid) {
        if (const Application* application = applicationOf(pid))
            return application->record;
        return std::nullopt;
    }

    WindowRead<std::vector<WindowId>> applicationWindows(qint32 pid) {
        if (const Application* application = applicationOf(pid))
            return {WindowFailure::None, application->windows};
        return {WindowFailure::Unreadable, {}};
    }

private:
    const Model& model_;
    ApplicationIdentifier identifier_;
    HintsOf hintsOf_;
    FallbackName fallbackName_;
    std::map<WindowId, ApplicationIdentity> identities_;
    std::optional<std::vector<Application>> applications_;
};

} // namespace tavorin
