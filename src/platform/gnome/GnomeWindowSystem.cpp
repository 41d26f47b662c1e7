#include "platform/gnome/GnomeWindowSystem.h"

#include "platform/xdg/SandboxedApplication.h"
#include "support/Log.h"

#include <QPointer>

#include <algorithm>
#include <unordered_set>

namespace tavorin {

namespace {

// Layers as on X11: 0 for ordinary windows, a dialog layer, and one for everything else.
constexpr qint64 dialogLayer = 8;
constexpr qint64 specialLayer = 20;

} // namespace

WindowIdentityHints gnomeIdentityHints(const GnomeWindow& window) {
    WindowIdentityHints hints;
    // The shell names windows it could not match "window:N"; a real match is a desktop-file id.
    QString tracked = window.appId;
    if (tracked.endsWith(QLatin1String(".desktop")))
        hints.gtkApplicationId = tracked.chopped(8);
    else if (!window.gtkAppId.isEmpty())
        hints.gtkApplicationId = window.gtkAppId;
    if (!window.wmInstance.isEmpty())
        hints.wmInstance = window.wmInstance;
    if (!window.wmClass.isEmpty())
        hints.wmClass = window.wmClass;
    if (window.pid > 0)
        hints.pid = hints.connectionPid = window.pid;
    return hints;
}

GnomeWindowSystem::GnomeWindowSystem(GnomeShellBridge& bridge, DesktopEntryIndex& entries,
                                     QObject* parent)
    : QObject(parent), bridge_(bridge),
      identifier_(entries, &ApplicationIdentifier::processExecutable,
                  [](qint32 pid) { return sandboxedApplicationId(pid); }) {}

void GnomeWindowSystem::applyState(const QJsonObject& state) {
    model_.applyState(state);
    for (auto it = identities_.begin(); it != identities_.end();)
        it = model_.window(it->first) ? std::next(it) : identities_.erase(it);
    applications_.reset();
    Q_EMIT changes_.changed();
}

void GnomeWindowSystem::forget() {
    model_ = GnomeDesktopModel();
    identities_.clear();
    applications_.reset();
}

void GnomeWindowSystem::takeAnswer(const QJsonObject& description) {
    if (description.isEmpty())
        return;
    const WindowId id = model_.applyWindow(description);
    applications_.reset();
    Q_EMIT windowChanged(id);
    Q_EMIT changes_.changed();
}

const std::vector<GnomeWindowSystem::Application>& GnomeWindowSystem::groups() {
    if (applications_)
        return *applications_;
    applications_.emplace();
    QHash<QString, size_t> byId;
    std::unordered_set<qint32> usedPids;
    for (const GnomeWindow* window : model_.windows()) {
        auto known = identities_.find(window->id);
        if (known == identities_.end())
            known =
                identities_.emplace(window->id, identifier_.identify(gnomeIdentityHints(*window)))
                    .first;
        const ApplicationIdentity& identity = known->second;
        auto slot = byId.find(identity.id);
        if (slot == byId.end()) {
            Application application;
            application.record.appId = identity.id;
            const QString name = identity.name.isEmpty() ? window->appName : identity.name;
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

const GnomeWindowSystem::Application* GnomeWindowSystem::applicationOf(qint32 pid) {
    for (const Application& application : groups())
        if (application.record.pid == pid)
            return &application;
    return nullptr;
}

QRectF GnomeWindowSystem::frameOf(const GnomeWindow& window) const {
    return window.frame.translated(-model_.origin());
}

std::optional<std::vector<ListedWindow>> GnomeWindowSystem::windowList() {
    if (!model_.hasState())
        return std::nullopt;
    std::vector<const GnomeWindow*> windows = model_.windows();
    std::stable_sort(
        windows.begin(), windows.end(),
        [](const GnomeWindow* a, const GnomeWindow* b) { return a->stacking > b->stacking; });
    std::map<WindowId, const RunningApplication*> owners;
    for (const Application& application : groups())
        for (WindowId id : application.windows)
            owners[id] = &application.record;
    std::vector<ListedWindow> list;
    for (const GnomeWindow* window : windows) {
        ListedWindow entry;
        const QRectF frame = frameOf(*window);
        entry.frame = WindowBounds{frame.x(), frame.y(), frame.width(), frame.height()};
        entry.layer = window->normal ? 0 : window->dialog ? dialogLayer : specialLayer;
        if (const auto owner = owners.find(window->id); owner != owners.end()) {
            entry.pid = owner->second->pid;
            entry.applicationName = owner->second->name;
        }
        entry.id = static_cast<qint64>(window->id);
        entry.title = window->title;
        entry.visible = !window->minimized &&
                        (window->workspace < 0 || window->workspace == model_.currentWorkspace());
        entry.opacity = 1.0;
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<RunningApplication> GnomeWindowSystem::applications() {
    std::vector<RunningApplication> list;
    for (const Application& application : groups())
        list.push_back(application.record);
    return list;
}

std::optional<RunningApplication> GnomeWindowSystem::application(qint32 pid) {
    if (const Application* application = applicationOf(pid))
        return application->record;
    return std::nullopt;
}

WindowRead<std::vector<WindowId>> GnomeWindowSystem::applicationWindows(qint32 pid) {
    if (const Application* application = applicationOf(pid))
        return {WindowFailure::None, application->windows};
    return {WindowFailure::Unreadable, {}};
}

WindowRead<QString> GnomeWindowSystem::windowTitle(WindowId window) {
    if (const GnomeWindow* w = model_.window(window))
        return {WindowFailure::None, w->title};
    return {WindowFailure::Unreadable, {}};
}

WindowRead<QPointF> GnomeWindowSystem::windowPosition(WindowId window) {
    if (const GnomeWindow* w = model_.window(window))
        return {WindowFailure::None, frameOf(*w).topLeft()};
    return {WindowFailure::Unreadable, {}};
}

WindowRead<QSizeF> GnomeWindowSystem::windowSize(WindowId window) {
    if (const GnomeWindow* w = model_.window(window))
        return {WindowFailure::None, w->frame.size()};
    return {WindowFailure::Unreadable, {}};
}

WindowRead<bool> GnomeWindowSystem::windowMinimized(WindowId window) {
    if (const GnomeWindow* w = model_.window(window))
        return {WindowFailure::None, w->minimized};
    return {WindowFailure::Unreadable, {}};
}

QCoro::Task<> GnomeWindowSystem::windowCommand(QString method, WindowId window,
                                               QVariantList arguments) {
    const GnomeWindow* w = model_.window(window);
    if (!w) {
        logLine(QStringLiteral("GNOME: Window %1 went away before %2").arg(window).arg(method));
        co_return;
    }
    arguments.prepend(w->shellId);
    QPointer<GnomeWindowSystem> self(this);
    const std::optional<QJsonObject> answer =
        co_await bridge_.windowCall(std::move(method), std::move(arguments));
    if (self && answer)
        takeAnswer(*answer);
}

QCoro::Task<> GnomeWindowSystem::setWindowFrame(WindowId window, QRectF frame) {
    // The shell answers once the frame has landed, or with where Mutter keeps it instead (on
    // screen, below the top bar, at least the client's minimum size); the engine reads that
    // back and counts a frame kept elsewhere as not placed.
    const QRectF target = frame.translated(model_.origin());
    // Built before the suspension: GCC 12 miscompiles braced lists inside co_await.
    QVariantList arguments{qRound(target.x()), qRound(target.y()), qRound(target.width()),
                           qRound(target.height())};
    QString method = QStringLiteral("PlaceWindow");
    co_await windowCommand(std::move(method), window, std::move(arguments));
}

void GnomeWindowSystem::setWindowMinimized(WindowId window, bool minimized) {
    model_.expectMinimized(window, minimized);
    windowCommand(QStringLiteral("SetMinimized"), window, {minimized});
}

void GnomeWindowSystem::raiseWindow(WindowId window) {
    windowCommand(QStringLiteral("Activate"), window, {});
}

void GnomeWindowSystem::activateApplication(qint32 pid) {
    const Application* application = applicationOf(pid);
    if (!application)
        return;
    // Its visible windows bottom first, so their relative order stays and the top one ends
    // active.
    std::vector<const GnomeWindow*> windows;
    for (WindowId id : application->windows)
        if (const GnomeWindow* w = model_.window(id); w && !w->minimized)
            windows.push_back(w);
    std::sort(windows.begin(), windows.end(),
              [](const GnomeWindow* a, const GnomeWindow* b) { return a->stacking < b->stacking; });
    for (const GnomeWindow* w : windows)
        windowCommand(QStringLiteral("Activate"), w->id, {});
}

void GnomeWindowSystem::unhideApplication(qint32) {
    // GNOME has no hidden applications.
}

WindowRead<qint64> GnomeWindowSystem::windowDesktop(WindowId window) {
    const GnomeWindow* w = model_.window(window);
    if (!w)
        return {WindowFailure::Unreadable, {}};
    return {WindowFailure::None, w->workspace < 0 ? allDesktops : w->workspace};
}

std::optional<qint64> GnomeWindowSystem::desktopCount() {
    if (!model_.hasState())
        return std::nullopt;
    return model_.dynamicWorkspaces() ? maximumWorkspaces : model_.workspaceCount();
}

void GnomeWindowSystem::setWindowDesktop(WindowId window, qint64 desktop) {
    const GnomeWindow* w = model_.window(window);
    if (!w)
        return;
    const QString shellId = w->shellId;
    const QString title = w->title;
    const qint64 wanted = desktop == allDesktops ? -1 : desktop;
    QPointer<GnomeWindowSystem> self(this);
    // Under dynamic workspaces Mutter drops an empty workspace in between, so the answer may
    // name another one: that is said, never taken as done.
    bridge_.windowCall(QStringLiteral("MoveToWorkspace"), {shellId, int(wanted)})
        .then([self, title, wanted](const std::optional<QJsonObject>& answer) {
            if (!self || !answer)
                return;
            self->takeAnswer(*answer);
            const qint64 landed = answer->value(QLatin1String("workspace")).toInteger();
            if (landed != wanted)
                logLine(QStringLiteral("GNOME: '%1' could not be kept on workspace %2; GNOME "
                                       "put it on workspace %3")
                            .arg(title)
                            .arg(wanted + 1)
                            .arg(landed + 1));
        });
}

} // namespace tavorin
