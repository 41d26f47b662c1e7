/*
 * Serves Tavorin's window-system calls on KWin from a model filled by the resident script's
 * reports. Each report from the bridge is applied to the model, the application grouping is
 * recomputed, and change signals go out; reads answer from the model alone. Writes become JSON
 * commands sent through the bridge, addressed by the script's internalId. Frame and desktop writes
 * then wait up to two seconds for reports showing the windows where they were sent. Positions are
 * shifted by the model's origin between Tavorin's coordinates and KWin's, and desktops are
 * renumbered between KWin's 1-based numbers and 0-based ones.
 */
#include "platform/kwin/KWinWindowSystem.h"

#include "support/Log.h"
#include "support/SignalOrTimeout.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace tavorin {

namespace {

// How long a frame may take to land: KWin applies it once the client has drawn at the new size.
constexpr std::chrono::milliseconds landingTimeout{2000};

// Layers as on X11: 0 for ordinary windows, a dialog layer, and one for everything else
// (panels, desktop, notifications).
constexpr qint64 dialogLayer = 8;
constexpr qint64 specialLayer = 20;

// The frames hold real numbers but commands send whole pixels, so they are compared after
// rounding: an x of 100.4 matches 100.
bool sameFrame(const QRectF& a, const QRectF& b) {
    return qRound(a.x()) == qRound(b.x()) && qRound(a.y()) == qRound(b.y()) &&
           qRound(a.width()) == qRound(b.width()) && qRound(a.height()) == qRound(b.height());
}

// A Wayland app_id plays the part of the toolkit's application id; XWayland windows bring their
// WM_CLASS.
WindowIdentityHints kwinIdentityHints(const KWinWindow& window) {
    WindowIdentityHints hints;
    if (!window.desktopFileName.isEmpty())
        hints.gtkApplicationId = window.desktopFileName;
    if (!window.resourceName.isEmpty())
        hints.wmInstance = window.resourceName;
    // Without a resource class, the desktop file name stands in, so a window that reports only
    // that still gets a class.
    if (!window.resourceClass.isEmpty())
        hints.wmClass = window.resourceClass;
    else if (!window.desktopFileName.isEmpty())
        hints.wmClass = window.desktopFileName;
    // One pid fills both pid hints.
    if (window.pid > 0)
        hints.pid = hints.connectionPid = window.pid;
    return hints;
}

} // namespace

KWinWindowSystem::KWinWindowSystem(KWinBridge& bridge, DesktopEntryIndex& entries, QObject* parent)
    : QObject(parent), bridge_(bridge), applications_(model_, entries, &kwinIdentityHints,
                                                      [](const KWinWindow&) { return QString(); }) {
    // Every change to the model arrives through this one connection.
    connect(&bridge_, &KWinBridge::reported, this, &KWinWindowSystem::onReport);
}

// Called when KWin leaves the bus: ids from the old script no longer match anything, so the model
// and the groups start over empty.
void KWinWindowSystem::forget() {
    model_ = KWinDesktopModel();
    applications_.forgetAll();
}

void KWinWindowSystem::onReport(const QJsonObject& report) {
    const QString kind = report.value(QLatin1String("kind")).toString();
    const auto changed = model_.apply(report);
    applications_.regroup();
    // A report that names a window the model no longer holds, such as a removal, also drops that
    // window from the application groups.
    if (changed) {
        if (!model_.window(*changed))
            applications_.forgetWindow(*changed);
        Q_EMIT windowChanged(*changed);
        Q_EMIT changes_.changed();
    }
    // A snapshot carries the screens too, so it also counts as a screen change; KWinScreenSource
    // reads the names again on that signal.
    if (kind == QLatin1String("snapshot")) {
        Q_EMIT snapshotArrived();
        Q_EMIT screensChanged();
    } else if (kind == QLatin1String("screens")) {
        Q_EMIT screensChanged();
    }
}

// Example: with an origin of (-1280, 0), a KWin frame at x -1280 sits at x 0 for Tavorin.
QRectF KWinWindowSystem::frameOf(const KWinWindow& window) const {
    return window.frame.translated(-model_.origin());
}

std::optional<std::vector<ListedWindow>> KWinWindowSystem::windowList() {
    if (!model_.hasSnapshot())
        return std::nullopt;
    std::vector<const KWinWindow*> windows = model_.windows();
    // Topmost first; the sort is stable, so windows with equal stacking keep the model's order.
    std::stable_sort(windows.begin(), windows.end(), [](const KWinWindow* a, const KWinWindow* b) {
        return a->stacking > b->stacking;
    });
    const std::map<WindowId, const RunningApplication*> owners = applications_.owners();
    std::vector<ListedWindow> list;
    for (const KWinWindow* window : windows) {
        ListedWindow entry;
        const QRectF frame = frameOf(*window);
        entry.frame = WindowBounds{frame.x(), frame.y(), frame.width(), frame.height()};
        // Normal windows go in layer 0, other dialogs in 8, and everything else in 20; a window
        // flagged both normal and dialog counts as normal.
        entry.layer = window->normal ? 0 : window->dialog ? dialogLayer : specialLayer;
        if (const auto owner = owners.find(window->id); owner != owners.end()) {
            entry.pid = owner->second->pid;
            entry.applicationName = owner->second->name;
        }
        entry.id = static_cast<qint64>(window->id);
        entry.title = window->caption;
        // Visible means not minimized and on every desktop or on the current one.
        entry.visible = !window->minimized &&
                        (window->desktop < 0 || window->desktop == model_.currentDesktop());
        entry.opacity = window->opacity;
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<RunningApplication> KWinWindowSystem::applications() {
    return applications_.applications();
}

std::optional<RunningApplication> KWinWindowSystem::application(qint32 pid) {
    return applications_.application(pid);
}

WindowRead<std::vector<WindowId>> KWinWindowSystem::applicationWindows(qint32 pid) {
    return applications_.applicationWindows(pid);
}

WindowRead<QString> KWinWindowSystem::windowTitle(WindowId window) {
    return readReported(model_.window(window), [](const KWinWindow& w) { return w.caption; });
}

WindowRead<QPointF> KWinWindowSystem::windowPosition(WindowId window) {
    return readReported(model_.window(window),
                        [this](const KWinWindow& w) { return frameOf(w).topLeft(); });
}

WindowRead<QSizeF> KWinWindowSystem::windowSize(WindowId window) {
    // Size needs no origin shift, unlike position.
    return readReported(model_.window(window), [](const KWinWindow& w) { return w.frame.size(); });
}

WindowRead<bool> KWinWindowSystem::windowMinimized(WindowId window) {
    return readReported(model_.window(window), [](const KWinWindow& w) { return w.minimized; });
}

// Sends the script's internalId rather than Tavorin's WindowId. A window already gone from the
// model is logged and its command dropped, so nothing reaches the script.
void KWinWindowSystem::command(const QString& op, WindowId window, QJsonObject arguments) {
    const KWinWindow* w = model_.window(window);
    if (!w) {
        logLine(QStringLiteral("KWin: Window %1 went away before %2").arg(window).arg(op));
        return;
    }
    arguments.insert(QStringLiteral("op"), op);
    arguments.insert(QStringLiteral("id"), w->internalId);
    bridge_.send(arguments);
}

QCoro::Task<> KWinWindowSystem::setWindowFrame(WindowId window, QRectF frame) {
    std::vector<WindowFrame> one;
    one.push_back({window, frame});
    co_await setWindowFrames(std::move(one));
}

QCoro::Task<> KWinWindowSystem::setWindowFrames(std::vector<WindowFrame> frames) {
    // Every command goes out before any frame is awaited: KWin lays the windows out together,
    // and one that is slow to draw holds up none of the others.
    std::vector<WindowFrame> targets;
    for (const WindowFrame& move : frames) {
        // The frame is moved into KWin's coordinates and rounded to whole pixels for the command.
        // The targets keep the unrounded rectangle, which sameFrame rounds when comparing.
        const QRectF target = move.frame.translated(model_.origin());
        command(QStringLiteral("frame"), move.window,
                {{QStringLiteral("x"), qRound(target.x())},
                 {QStringLiteral("y"), qRound(target.y())},
                 {QStringLiteral("width"), qRound(target.width())},
                 {QStringLiteral("height"), qRound(target.height())}});
        targets.push_back({move.window, target});
    }
    // KWin applies a new size once the client has drawn at it: wait for the landed frames.
    auto landed = [this](const WindowFrame& target) {
        const KWinWindow* w = model_.window(target.window);
        // A window that has gone counts as landed, so a closed window does not hold the wait for
        // its full timeout.
        return !w || sameFrame(w->frame, target.frame);
    };
    QPointer<KWinWindowSystem> self(this);
    const bool all =
        co_await waitUntil([&] { return std::all_of(targets.begin(), targets.end(), landed); });
    // Stops quietly if this object was destroyed while waiting; otherwise only the windows still
    // off their target are logged.
    if (!self || all)
        co_return;
    for (const WindowFrame& target : targets) {
        if (!landed(target))
            logLine(QStringLiteral("KWin: Window %1 did not land on its frame in time")
                        .arg(target.window));
    }
}

// Checks the condition again after each windowChanged or when the remaining time runs out,
// whichever comes first, and returns true as soon as it holds. Example: 1.5 s in, the next wait
// lasts at most 500 ms. The guard ends the loop if this object is destroyed while suspended.
QCoro::Task<bool> KWinWindowSystem::waitUntil(std::function<bool()> settled) {
    const auto deadline = std::chrono::steady_clock::now() + landingTimeout;
    QPointer<KWinWindowSystem> self(this);
    while (self) {
        if (settled())
            co_return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        SignalOrTimeout change(this, &KWinWindowSystem::windowChanged, left);
        co_await change;
    }
    co_return false;
}

void KWinWindowSystem::setWindowMinimized(WindowId window, bool minimized) {
    command(QStringLiteral("minimize"), window, {{QStringLiteral("value"), minimized}});
}

void KWinWindowSystem::raiseWindow(WindowId window) {
    // Activating a window on another desktop makes KWin switch to that desktop: such a window
    // is only put on top of its own desktop.
    const KWinWindow* w = model_.window(window);
    // A window on all desktops is never elsewhere. An unknown id is sent as "activate", which
    // command() then drops.
    const bool elsewhere = w && w->desktop >= 0 && w->desktop != model_.currentDesktop();
    command(elsewhere ? QStringLiteral("raise") : QStringLiteral("activate"), window);
}

void KWinWindowSystem::activateApplication(qint32 pid) {
    const auto* application = applications_.applicationOf(pid);
    if (!application)
        return;
    // Raise its visible windows bottom first, so their relative order stays and the top one
    // ends active. Activating a window on another desktop would switch to that desktop.
    std::vector<const KWinWindow*> windows;
    // Minimized windows and those on other desktops are left out.
    for (WindowId id : application->windows)
        if (const KWinWindow* w = model_.window(id);
            w && !w->minimized && (w->desktop < 0 || w->desktop == model_.currentDesktop()))
            windows.push_back(w);
    std::sort(windows.begin(), windows.end(),
              [](const KWinWindow* a, const KWinWindow* b) { return a->stacking < b->stacking; });
    for (const KWinWindow* w : windows)
        command(QStringLiteral("activate"), w->id);
}

void KWinWindowSystem::unhideApplication(qint32) {
    // KWin has no hidden applications.
}

// Maps the model's 1-based numbers: -1 becomes allDesktops, 0 means KWin reported no desktop, and
// desktop 3 comes back as 2.
WindowRead<qint64> KWinWindowSystem::windowDesktop(WindowId window) {
    const KWinWindow* w = model_.window(window);
    if (!w)
        return {WindowFailure::Unreadable, {}};
    if (w->desktop < 0)
        return {WindowFailure::None, allDesktops};
    if (w->desktop == 0)
        return {WindowFailure::NotSet, {}};
    return {WindowFailure::None, w->desktop - 1};
}

std::optional<qint64> KWinWindowSystem::desktopCount() {
    if (!model_.hasSnapshot())
        return std::nullopt;
    return model_.desktopCount();
}

std::optional<qint64> KWinWindowSystem::currentDesktop() {
    if (!model_.hasSnapshot())
        return std::nullopt;
    // Example: KWin's current desktop 1 is desktop 0 here.
    return model_.currentDesktop() - 1;
}

void KWinWindowSystem::setWindowDesktop(WindowId window, qint64 desktop) {
    // The reverse mapping: desktop 2 is sent as 3, and allDesktops as -1, which the script reads
    // as all desktops.
    command(QStringLiteral("desktop"), window,
            {{QStringLiteral("desktop"), desktop == allDesktops ? -1 : desktop + 1}});
}

QCoro::Task<std::vector<WindowSystem::DesktopLanding>>
KWinWindowSystem::setWindowDesktops(std::vector<std::pair<WindowId, qint64>> moves) {
    for (const auto& [window, desktop] : moves)
        setWindowDesktop(window, desktop);
    // Answered once KWin reports them there, so what follows (a raise) sees where they are.
    auto arrived = [this](const std::pair<WindowId, qint64>& move) {
        const KWinWindow* w = model_.window(move.first);
        // Compares in KWin's numbering, as stored in the model; a window that has gone counts as
        // arrived.
        return !w || w->desktop == (move.second == allDesktops ? -1 : move.second + 1);
    };
    QPointer<KWinWindowSystem> self(this);
    co_await waitUntil([&] { return std::all_of(moves.begin(), moves.end(), arrived); });
    std::vector<DesktopLanding> landings(moves.size());
    if (!self)
        co_return landings;
    // Only the windows still not on their desktop are logged, one line each.
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (arrived(moves[i]))
            continue;
        logLine(QStringLiteral("KWin: Window %1 did not reach desktop %2 in time")
                    .arg(moves[i].first)
                    .arg(moves[i].second + 1));
    }
    co_return landings;
}

} // namespace tavorin
