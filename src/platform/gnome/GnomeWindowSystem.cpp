/*
 * Keeps a local model of the shell's windows, monitors and workspaces and answers window queries
 * from it without bus traffic. The model is fed by full state reports and by the single-window
 * descriptions that commands return. Applications are grouped from window hints over the same
 * model, and each model change regroups them and emits changes_.changed. Commands look up the
 * window's shell id, send it as the first argument and fold the answered description back in.
 * Frames are shifted by the model origin going out to callers and shifted back when sent to the
 * shell.
 */
#include "platform/gnome/GnomeWindowSystem.h"

#include "support/Log.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace tavorin {

namespace {

// Layers as on X11: 0 for ordinary windows, a dialog layer, and one for everything else.
constexpr qint64 dialogLayer = 8;
// Layer values given to listed windows: 0 for normal windows, dialogLayer for dialogs,
// specialLayer for everything else.
constexpr qint64 specialLayer = 20;

} // namespace

WindowIdentityHints gnomeIdentityHints(const GnomeWindow& window) {
    WindowIdentityHints hints;
    // The shell names windows it could not match "window:N"; a real match is a desktop-file id.
    QString tracked = window.appId;
    // A desktop-file id loses its 8-character suffix, so "org.example.App.desktop" becomes
    // "org.example.App"; any other id falls back to the window's GTK id.
    if (tracked.endsWith(QLatin1String(".desktop")))
        hints.gtkApplicationId = tracked.chopped(8);
    else if (!window.gtkAppId.isEmpty())
        hints.gtkApplicationId = window.gtkAppId;
    if (!window.wmInstance.isEmpty())
        hints.wmInstance = window.wmInstance;
    if (!window.wmClass.isEmpty())
        hints.wmClass = window.wmClass;
    // The same pid fills both pid hints; 0 or negative leaves both unset.
    if (window.pid > 0)
        hints.pid = hints.connectionPid = window.pid;
    return hints;
}

GnomeWindowSystem::GnomeWindowSystem(GnomeShellBridge& bridge, DesktopEntryIndex& entries,
                                     QObject* parent)
    : QObject(parent), bridge_(bridge),
      applications_(model_, entries, &gnomeIdentityHints,
                    [](const GnomeWindow& window) { return window.appName; }) {}

void GnomeWindowSystem::applyState(const QJsonObject& state) {
    model_.applyState(state);
    // Gone windows are forgotten before regrouping, so no application keeps a closed window.
    applications_.forgetGoneWindows();
    applications_.regroup();
    Q_EMIT changes_.changed();
}

void GnomeWindowSystem::forget() {
    // No change signal is emitted here; listeners hear of the new windows through the next state
    // report.
    model_ = GnomeDesktopModel();
    applications_.forgetAll();
}

void GnomeWindowSystem::takeAnswer(const QJsonObject& description) {
    // An empty description, such as unparsable JSON from the bridge, changes nothing.
    if (description.isEmpty())
        return;
    const WindowId id = model_.applyWindow(description);
    applications_.regroup();
    Q_EMIT windowChanged(id);
    Q_EMIT changes_.changed();
}

QRectF GnomeWindowSystem::frameOf(const GnomeWindow& window) const {
    // Moves shell coordinates into the caller's space; setWindowFrame applies the opposite shift.
    return window.frame.translated(-model_.origin());
}

std::optional<std::vector<ListedWindow>> GnomeWindowSystem::windowList() {
    // Before the first state report there is no list at all, which differs from an empty list.
    if (!model_.hasState())
        return std::nullopt;
    std::vector<const GnomeWindow*> windows = model_.windows();
    // Top of the stack first; equal stacking keeps model order.
    std::stable_sort(
        windows.begin(), windows.end(),
        [](const GnomeWindow* a, const GnomeWindow* b) { return a->stacking > b->stacking; });
    const std::map<WindowId, const RunningApplication*> owners = applications_.owners();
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
        // A negative workspace means the window is on every workspace, so only minimising hides
        // it.
        entry.visible = !window->minimized &&
                        (window->workspace < 0 || window->workspace == model_.currentWorkspace());
        entry.opacity = 1.0;
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<RunningApplication> GnomeWindowSystem::applications() {
    return applications_.applications();
}

std::optional<RunningApplication> GnomeWindowSystem::application(qint32 pid) {
    return applications_.application(pid);
}

WindowRead<std::vector<WindowId>> GnomeWindowSystem::applicationWindows(qint32 pid) {
    return applications_.applicationWindows(pid);
}

WindowRead<QString> GnomeWindowSystem::windowTitle(WindowId window) {
    return readReported(model_.window(window), [](const GnomeWindow& w) { return w.title; });
}

WindowRead<QPointF> GnomeWindowSystem::windowPosition(WindowId window) {
    return readReported(model_.window(window),
                        [this](const GnomeWindow& w) { return frameOf(w).topLeft(); });
}

WindowRead<QSizeF> GnomeWindowSystem::windowSize(WindowId window) {
    // The size needs no shift, since moving a frame does not change its size.
    return readReported(model_.window(window), [](const GnomeWindow& w) { return w.frame.size(); });
}

WindowRead<bool> GnomeWindowSystem::windowMinimized(WindowId window) {
    return readReported(model_.window(window), [](const GnomeWindow& w) { return w.minimized; });
}

QCoro::Task<> GnomeWindowSystem::windowCommand(QString method, WindowId window,
                                               QVariantList arguments) {
    // The shell id is read before the suspension; after it, the model may have dropped the window.
    const GnomeWindow* w = model_.window(window);
    if (!w) {
        logLine(QStringLiteral("GNOME: Window %1 went away before %2").arg(window).arg(method));
        co_return;
    }
    arguments.prepend(w->shellId);
    // Only a still-living system with an answer takes the returned description.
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
    // The model is told the expected state before the command goes out; the command task is not
    // awaited.
    model_.expectMinimized(window, minimized);
    windowCommand(QStringLiteral("SetMinimized"), window, {minimized});
}

void GnomeWindowSystem::raiseWindow(WindowId window) {
    windowCommand(QStringLiteral("Activate"), window, {});
}

void GnomeWindowSystem::activateApplication(qint32 pid) {
    const auto* application = applications_.applicationOf(pid);
    if (!application)
        return;
    // Its visible windows bottom first, so their relative order stays and the top one ends
    // active.
    std::vector<const GnomeWindow*> windows;
    // Minimised windows are left alone. Windows with stacking 3, 1, 2 are activated in the order
    // 1, 2, 3, so the one that was on top ends active. The command tasks are not awaited, so this
    // is only the order in which they are sent.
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
    // A negative workspace is reported as allDesktops; a missing window as Unreadable.
    return {WindowFailure::None, w->workspace < 0 ? allDesktops : w->workspace};
}

std::optional<qint64> GnomeWindowSystem::desktopCount() {
    if (!model_.hasState())
        return std::nullopt;
    // Under dynamic workspaces the fixed maximum is reported, not the current count.
    return model_.dynamicWorkspaces() ? maximumWorkspaces : model_.workspaceCount();
}

void GnomeWindowSystem::setWindowDesktop(WindowId window, qint64 desktop) {
    const GnomeWindow* w = model_.window(window);
    if (!w)
        return;
    // Copied out because the lambda runs after the suspension, when the pointer may no longer be
    // valid.
    const QString shellId = w->shellId;
    const QString title = w->title;
    // The shell takes -1 for every workspace.
    const qint64 wanted = desktop == allDesktops ? -1 : desktop;
    QPointer<GnomeWindowSystem> self(this);
    // Under dynamic workspaces Mutter drops an empty workspace in between, so the answer may
    // name another one: that is said, never taken as done.
    bridge_.windowCall(QStringLiteral("MoveToWorkspace"), {shellId, int(wanted)})
        .then([self, title, wanted](const std::optional<QJsonObject>& answer) {
            if (!self || !answer)
                return;
            self->takeAnswer(*answer);
            // A missing workspace field reads as 0.
            const qint64 landed = answer->value(QLatin1String("workspace")).toInteger();
            // A move to every workspace is not judged here: where workspaces are on the primary
            // monitor alone, a window comes onto all of them once its frame puts it elsewhere.
            if (landed != wanted && wanted != -1)
                logLine(QStringLiteral("GNOME: '%1' could not be kept on workspace %2; GNOME "
                                       "put it on workspace %3")
                            .arg(title)
                            .arg(wanted + 1)
                            .arg(landed + 1));
        });
}

QCoro::Task<std::vector<WindowSystem::DesktopLanding>>
GnomeWindowSystem::setWindowDesktops(std::vector<std::pair<WindowId, qint64>> moves) {
    // One entry per requested move, in order; entries left untouched carry no desktop.
    std::vector<DesktopLanding> landed(moves.size());
    std::vector<QString> shellIds;
    QJsonArray asked;
    for (const auto& [window, desktop] : moves) {
        const GnomeWindow* w = model_.window(window);
        // An empty id keeps indexes aligned with moves for windows that are already gone.
        shellIds.push_back(w ? w->shellId : QString());
        if (w)
            asked.append(QJsonArray{w->shellId, desktop == allDesktops ? -1 : desktop});
    }
    if (asked.isEmpty())
        co_return landed;
    QPointer<GnomeWindowSystem> self(this);
    // Named before the suspension: GCC 12 mishandles a string literal's temporary across it.
    const QString method = QStringLiteral("MoveToWorkspaces");
    // One JSON argument of [shellId, workspace] pairs, for example [["a",2],["b",-1]].
    const QVariantList arguments{
        QString::fromUtf8(QJsonDocument(asked).toJson(QJsonDocument::Compact))};
    const std::optional<QJsonObject> answer = co_await bridge_.windowCall(method, arguments);
    if (!self || !answer)
        co_return landed;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        // The answer maps each shell id to that window's description; windows it does not name are
        // skipped.
        const QJsonObject description = answer->value(shellIds[i]).toObject();
        if (shellIds[i].isEmpty() || description.isEmpty())
            continue;
        takeAnswer(description);
        landed[i].desktop = description.value(QLatin1String("workspace")).toInteger();
        // A reason is set only when the workspace the shell reports differs from the one asked
        // for.
        if (*landed[i].desktop != moves[i].second)
            landed[i].reason =
                model_.dynamicWorkspaces()
                    ? QCoreApplication::translate("GnomeWindowSystem",
                                                  "GNOME removes an empty workspace between "
                                                  "others (dynamic workspaces)")
                    : QCoreApplication::translate("GnomeWindowSystem", "GNOME kept it elsewhere");
    }
    co_return landed;
}

} // namespace tavorin
