/*
 * Implements the simulated desktop on top of three structures that builders and reads share: apps_
 * in launch order, windows_ by id, and stacking_ front-first. Per-window reads go through
 * windowForRead, so vanishing windows and failing attributes apply to them; the window list and
 * desktop reads look windows up directly. Each write first appends a SimEvent, then changes the
 * model if the window exists. A launch copies an installed app into a new RunningApp and opens its
 * windows at once, after some applicationWindows polls, or on a timer. Adding or removing a window
 * emits changes_.changed() whether or not windowChanges exposes changes_.
 */
#include "platform/sim/SimDesktop.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tavorin {

namespace {

// Example: a rect at 10,20 sized 300 by 200 gives "10,20 300x200".
QString rectText(const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A failed read carries only its failure and never a value.
template <typename T> WindowRead<T> failed(WindowFailure failure) {
    return WindowRead<T>{failure, std::nullopt};
}

} // namespace

// Fields the kind does not use are ignored, so an Activate event prints only its pid.
QString SimEvent::text() const {
    switch (kind) {
    case SetFrame:
        return QStringLiteral("frame %1 %2").arg(window).arg(rectText(frame));
    case SetMinimized:
        return QStringLiteral("minimize %1 %2").arg(window).arg(minimized ? "true" : "false");
    case Raise:
        return QStringLiteral("raise %1").arg(window);
    case Activate:
        return QStringLiteral("activate %1").arg(pid);
    case Unhide:
        return QStringLiteral("unhide %1").arg(pid);
    case Launch:
        return QStringLiteral("launch %1").arg(location);
    case SetDesktop:
        return QStringLiteral("desktop %1 %2").arg(window).arg(desktop);
    }
    // Reached only for a kind outside the enum; yields an empty string.
    return {};
}

SimDesktop::SimDesktop(QObject* parent) : TrustProbe(parent) {}

// A pid of 0 takes the next automatic pid, starting at 1000; an explicit pid is kept as given and
// leaves nextPid_ unchanged.
qint32 SimDesktop::addApplication(SimApplication app) {
    if (app.pid == 0)
        app.pid = nextPid_++;
    const qint32 pid = app.pid;
    apps_.push_back(RunningApp{std::move(app), {}, {}, 0});
    return pid;
}

// An explicit id also pushes nextWindowId_ past it: adding id 7 and then a window with id 0 gives
// 8. A window whose pid matches no running app still enters windows_ and stacking_ but no
// application's list. An id already present is overwritten in windows_.
WindowId SimDesktop::addWindow(SimWindow window) {
    if (window.id == 0)
        window.id = nextWindowId_++;
    nextWindowId_ = std::max(nextWindowId_, window.id + 1);
    const WindowId id = window.id;
    for (auto& running : apps_) {
        if (running.app.pid == window.pid)
            running.windows.push_back(id);
    }
    windows_[id] = std::move(window);
    stacking_.insert(stacking_.begin(), id);
    Q_EMIT changes_.changed();
    return id;
}

// Erases the id from every structure that can hold it, so stacking_ never names a window missing
// from windows_; changed() is emitted even for an unknown id.
void SimDesktop::removeWindow(WindowId id) {
    windows_.erase(id);
    vanishing_.erase(id);
    std::erase(stacking_, id);
    for (auto& running : apps_)
        std::erase(running.windows, id);
    Q_EMIT changes_.changed();
}

void SimDesktop::quitApplication(qint32 pid) {
    auto it = std::find_if(apps_.begin(), apps_.end(),
                           [pid](const RunningApp& r) { return r.app.pid == pid; });
    if (it == apps_.end())
        return;
    // Copied because removeWindow erases from this same list while the loop walks it.
    const std::vector<WindowId> windows = it->windows;
    for (WindowId id : windows)
        removeWindow(id);
    apps_.erase(std::find_if(apps_.begin(), apps_.end(),
                             [pid](const RunningApp& r) { return r.app.pid == pid; }));
}

void SimDesktop::installApplication(SimInstalledApp app) {
    installed_.push_back(std::move(app));
}

// The pointer stays valid until that window is erased, since std::map nodes do not move on insert.
SimWindow* SimDesktop::window(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

SimApplication* SimDesktop::simApplication(qint32 pid) {
    for (auto& running : apps_) {
        if (running.app.pid == pid)
            return &running.app;
    }
    return nullptr;
}

// First match in launch order wins; an application without a bundle id never matches.
std::optional<qint32> SimDesktop::pidOf(const QString& bundleId) const {
    for (const auto& running : apps_) {
        if (running.app.bundleId == bundleId)
            return running.app.pid;
    }
    return std::nullopt;
}

void SimDesktop::setStacking(std::vector<WindowId> frontFirst) {
    // Trace: stacking [3,2,1] and setStacking([1,9]) drops 9, then appends 3 and 2, giving
    // [1,3,2].
    std::erase_if(frontFirst, [this](WindowId id) { return !windows_.contains(id); });
    // Windows the new order leaves out keep their relative order behind it.
    for (WindowId id : stacking_) {
        if (std::find(frontFirst.begin(), frontFirst.end(), id) == frontFirst.end())
            frontFirst.push_back(id);
    }
    stacking_ = std::move(frontFirst);
}

// Replaces the list as given, without checking the ids; does nothing when no app has this pid.
void SimDesktop::setApplicationWindowOrder(qint32 pid, std::vector<WindowId> order) {
    for (auto& running : apps_) {
        if (running.app.pid == pid)
            running.windows = std::move(order);
    }
}

void SimDesktop::setWindowListEditor(std::function<void(std::vector<ListedWindow>&)> editor) {
    windowListEditor_ = std::move(editor);
}

// With afterReads 0 the very next read closes the window.
void SimDesktop::vanishOnRead(WindowId window, int afterReads) {
    vanishing_[window] = afterReads;
}

QStringList SimDesktop::eventTexts() const {
    QStringList texts;
    for (const auto& event : events_)
        texts << event.text();
    return texts;
}

// A minimized window is never onscreen; a sticky window is onscreen on whichever desktop is
// current.
bool SimDesktop::isOnscreen(const SimWindow& w) const {
    return !w.minimized && (w.desktop == currentDesktop_ || w.desktop == allDesktops);
}

void SimDesktop::bringToFront(WindowId id) {
    std::erase(stacking_, id);
    stacking_.insert(stacking_.begin(), id);
}

SimWindow* SimDesktop::windowForRead(WindowId id, SimAttribute attribute, WindowFailure& failure) {
    // Trace for afterReads 1: the first read sees 1, leaves 0 and succeeds; the second sees 0,
    // removes the window, whose removal also drops this entry, and fails as Unreadable.
    if (auto v = vanishing_.find(id); v != vanishing_.end()) {
        if (v->second-- <= 0)
            removeWindow(id);
    }
    SimWindow* w = window(id);
    if (!w) {
        failure = WindowFailure::Unreadable;
        return nullptr;
    }
    // A forced failure is checked only after the window is known to exist.
    if (auto f = w->failingReads.find(attribute); f != w->failingReads.end()) {
        failure = f->second;
        return nullptr;
    }
    failure = WindowFailure::None;
    return w;
}

std::optional<std::vector<ListedWindow>> SimDesktop::windowList() {
    // Counted before the failure check, so failed reads count too.
    ++windowListReads_;
    if (windowListFails_)
        return std::nullopt;
    std::vector<ListedWindow> entries;
    for (WindowId id : stacking_) {
        // at() relies on stacking_ holding only ids present in windows_.
        const SimWindow& w = windows_.at(id);
        if (!w.inWindowList)
            continue;
        ListedWindow e;
        e.pid = w.pid;
        e.frame = WindowBounds{w.frame.x(), w.frame.y(), w.frame.width(), w.frame.height()};
        e.layer = w.layer;
        if (const SimApplication* app = simApplication(w.pid))
            e.applicationName = app->name;
        e.id = static_cast<qint64>(w.id);
        e.title = w.title;
        e.visible = isOnscreen(w);
        e.opacity = w.alpha;
        entries.push_back(std::move(e));
    }
    // Runs last, so a test edits exactly what would be returned.
    if (windowListEditor_)
        windowListEditor_(entries);
    return entries;
}

std::vector<RunningApplication> SimDesktop::applications() {
    std::vector<RunningApplication> result;
    for (const auto& running : apps_) {
        const SimApplication& a = running.app;
        result.push_back({a.pid, a.bundleId, a.name, a.role});
    }
    return result;
}

std::optional<RunningApplication> SimDesktop::application(qint32 pid) {
    if (const SimApplication* a = simApplication(pid))
        return RunningApplication{a->pid, a->bundleId, a->name, a->role};
    return std::nullopt;
}

WindowRead<std::vector<WindowId>> SimDesktop::applicationWindows(qint32 pid) {
    auto it = std::find_if(apps_.begin(), apps_.end(),
                           [pid](const RunningApp& r) { return r.app.pid == pid; });
    if (it == apps_.end())
        return failed<std::vector<WindowId>>(WindowFailure::Unreadable);
    // Checked before pending windows, so an application with a failing window list never releases
    // them.
    if (it->app.windowsFailure != WindowFailure::None)
        return failed<std::vector<WindowId>>(it->app.windowsFailure);
    // Trace for windowsAfterPolls 2: the first call leaves 1, the second 0, and the third opens
    // the windows; the recursive call then finds nothing pending and returns the new list.
    if (!it->pendingWindows.empty() && it->pollsUntilWindows-- <= 0) {
        std::vector<SimWindow> pending = std::move(it->pendingWindows);
        it->pendingWindows.clear();
        for (auto& w : pending) {
            w.pid = pid;
            addWindow(std::move(w)); // may move apps_: do not touch `it` after this
        }
        return applicationWindows(pid);
    }
    return {WindowFailure::None, it->windows};
}

WindowRead<QString> SimDesktop::windowTitle(WindowId id) {
    WindowFailure failure = WindowFailure::None;
    const SimWindow* w = windowForRead(id, SimAttribute::Title, failure);
    if (!w)
        return failed<QString>(failure);
    // A window without a title reads as NotSet, which differs from Unreadable.
    if (!w->title)
        return failed<QString>(WindowFailure::NotSet);
    return {WindowFailure::None, *w->title};
}

WindowRead<QPointF> SimDesktop::windowPosition(WindowId id) {
    WindowFailure failure = WindowFailure::None;
    const SimWindow* w = windowForRead(id, SimAttribute::Position, failure);
    if (!w)
        return failed<QPointF>(failure);
    return {WindowFailure::None, w->frame.topLeft()};
}

WindowRead<QSizeF> SimDesktop::windowSize(WindowId id) {
    WindowFailure failure = WindowFailure::None;
    const SimWindow* w = windowForRead(id, SimAttribute::Size, failure);
    if (!w)
        return failed<QSizeF>(failure);
    return {WindowFailure::None, w->frame.size()};
}

WindowRead<bool> SimDesktop::windowMinimized(WindowId id) {
    WindowFailure failure = WindowFailure::None;
    const SimWindow* w = windowForRead(id, SimAttribute::Minimized, failure);
    if (!w)
        return failed<bool>(failure);
    return {WindowFailure::None, w->minimized};
}

QCoro::Task<> SimDesktop::setWindowFrame(WindowId id, QRectF frame) {
    // Recorded before the delay, so the request shows in events while it is still pending.
    events_.push_back({SimEvent::SetFrame, id, 0, frame, false, {}});
    if (frameAnswerDelay_.count() > 0)
        co_await QCoro::sleepFor(frameAnswerDelay_);
    // Looked up again after the wait, since the window may have closed meanwhile.
    SimWindow* w = window(id);
    const bool hidden =
        w && framesWait_ && w->desktop != allDesktops && w->desktop != currentDesktop_;
    // Stubborn, tiled or hidden windows keep their frame, though the request stays recorded.
    if (w && !w->stubborn && !w->tiled && !hidden)
        w->frame = frame;
    co_return;
}

WindowRead<qint64> SimDesktop::windowDesktop(WindowId id) {
    const SimWindow* w = window(id);
    // No desktop count gives NotSet; a known count with an unknown window gives Unreadable.
    // Vanishing and failing reads do not apply here.
    if (!desktopCount_ || !w)
        return failed<qint64>(desktopCount_ ? WindowFailure::Unreadable : WindowFailure::NotSet);
    return {WindowFailure::None, w->desktop};
}

void SimDesktop::setWindowDesktop(WindowId id, qint64 desktop) {
    SimEvent event{SimEvent::SetDesktop, id, 0, {}, false, {}};
    event.desktop = desktop;
    events_.push_back(event);
    // Recorded even when nothing changes: unknown window or no desktop count.
    if (SimWindow* w = window(id); w && desktopCount_)
        w->desktop = int(desktop);
}

bool SimDesktop::windowTiled(WindowId id) {
    const SimWindow* w = window(id);
    return w && w->tiled;
}

void SimDesktop::setWindowMinimized(WindowId id, bool minimized) {
    events_.push_back({SimEvent::SetMinimized, id, 0, {}, minimized, {}});
    if (SimWindow* w = window(id))
        w->minimized = minimized;
}

void SimDesktop::raiseWindow(WindowId id) {
    events_.push_back({SimEvent::Raise, id, 0, {}, false, {}});
    if (window(id))
        bringToFront(id);
}

void SimDesktop::activateApplication(qint32 pid) {
    // Trace: stacking [5a,7b,6a] and activating a raises [5,6]; bringing 6 then 5 to the front
    // gives [5,6,7]. Minimized windows stay where they are.
    events_.push_back({SimEvent::Activate, 0, pid, {}, false, {}});
    // Its visible windows come to the front in their current relative order.
    std::vector<WindowId> raised;
    for (WindowId id : stacking_) {
        const SimWindow& w = windows_.at(id);
        if (w.pid == pid && !w.minimized)
            raised.push_back(id);
    }
    for (auto it = raised.rbegin(); it != raised.rend(); ++it)
        bringToFront(*it);
}

void SimDesktop::unhideApplication(qint32 pid) {
    // Only recorded; the model does not change.
    events_.push_back({SimEvent::Unhide, 0, pid, {}, false, {}});
}

std::optional<QString> SimDesktop::findApplication(const QString& bundleId) {
    for (const auto& app : installed_) {
        if (app.bundleId == bundleId)
            return app.location;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> SimDesktop::launch(const QString& location) {
    // Recorded even for an unknown location. A returned string is an error; nullopt means the
    // launch succeeded.
    events_.push_back({SimEvent::Launch, 0, 0, {}, false, location});
    auto it = std::find_if(installed_.begin(), installed_.end(),
                           [&](const SimInstalledApp& a) { return a.location == location; });
    if (it == installed_.end())
        co_return QStringLiteral("No application at %1").arg(location);
    const SimInstalledApp app = *it; // the list may change while the launch waits
    if (app.launchError)
        co_return app.launchError;
    if (app.launchDelayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(app.launchDelayMs));
    const qint32 pid = addApplication({0, app.bundleId, app.name, app.role, WindowFailure::None});
    // Taken right after addApplication with no wait in between, so back() is the new application.
    RunningApp& running = apps_.back();
    // The timer path leaves pendingWindows empty, so polling never opens these windows.
    if (app.windowsAfterMs > 0) {
        // Opened in their own time, however often the windows are looked for.
        QTimer::singleShot(app.windowsAfterMs, this, [this, pid, windows = app.windows] {
            for (SimWindow w : windows) {
                w.pid = pid;
                addWindow(std::move(w));
            }
        });
        co_return std::nullopt;
    }
    running.pendingWindows = app.windows;
    running.pollsUntilWindows = app.windowsAfterPolls;
    // Zero polls opens the windows at once, before launch returns.
    if (app.windowsAfterPolls == 0) {
        std::vector<SimWindow> pending = std::move(running.pendingWindows);
        running.pendingWindows.clear();
        for (auto& w : pending) {
            w.pid = pid;
            addWindow(std::move(w));
        }
    }
    co_return std::nullopt;
}

bool SimDesktop::canManageWindows() const {
    // mutable atomic lets a const check still count itself.
    ++trustReads_;
    return trusted_;
}

DesktopAccess SimDesktop::access(bool windowsReachable) const {
    if (accessReport_)
        return accessReport_(windowsReachable);
    // Without a custom report, both flags simply follow windowsReachable.
    DesktopAccess access;
    access.desktop = QStringLiteral("Simulated desktop");
    access.windowsReachable = access.hotkeysBindable = windowsReachable;
    return access;
}

} // namespace tavorin
