// Puts a layout's windows back: launches what is missing, pairs and places each application's
// windows back to front, retries what could not be placed, and raises the front-most
// application last. Every wait suspends the run so the event loop stays live.
#include "engine/LayoutEngine.h"

#include "engine/EngineLogText.h"

#include "platform/AppLauncher.h"
#include "store/AppState.h"
#include "support/Log.h"
#include "support/PreciseSingleShot.h"
#include "support/SignalOrTimeout.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace tavorin {

namespace {

// The fixed waits of a run, in seconds.
constexpr double afterLaunchWait = 1.0;
constexpr double windowPollInterval = 0.5;
constexpr double launchedWindowTimeout = 10.0;
constexpr double afterUnhideWait = 0.3;
constexpr double afterActivationForWindowsWait = 0.5;
constexpr double afterActivationForStackingWait = 0.1;
constexpr double afterRestoreWait = 0.3;
// A client shown again after a hidden desktop takes a frame or two to draw; a frame asked of
// it before then keeps its old size (Qt's Wayland windows on KWin).
constexpr double afterShownForFrameWait = 0.1;
constexpr double beforeRetryWait = 1.0;

using engineLog::appTag;
using engineLog::prefix;
using engineLog::titleOrUntitled;

// One application of the layout and its saved windows, in layout order.
struct AppGroup {
    QString bundleId;
    QString name;
    std::vector<WindowInfo> windows;
};

// Groups windows by application, applications in order of first appearance.
std::vector<AppGroup> groupByApplication(const std::vector<WindowInfo>& windows) {
    std::vector<AppGroup> groups;
    for (const WindowInfo& window : windows) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const AppGroup& group) {
            return group.bundleId == window.appBundleId;
        });
        if (it == groups.end())
            groups.push_back({window.appBundleId, window.appName, {window}});
        else
            it->windows.push_back(window);
    }
    return groups;
}

QString integer(double value) {
    // A record made in code may hold any frame: converting one beyond 64 bits would overflow.
    const double whole = std::trunc(value);
    if (!(std::abs(whole) < 9.2e18))
        return QString::number(whole, 'g', QLocale::FloatingPointShortest);
    return QString::number(static_cast<qint64>(whole));
}

QString frameText(const QRectF& frame) {
    return QStringLiteral("(") + integer(frame.x()) + u',' + integer(frame.y()) +
           QStringLiteral(") ") + integer(frame.width()) + u'x' + integer(frame.height());
}

bool isFinite(const QRectF& frame) {
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width()) &&
           std::isfinite(frame.height());
}

bool hasWindows(const WindowRead<std::vector<WindowId>>& read) {
    return read.ok() && !read.value->empty();
}

} // namespace

QCoro::Task<> LayoutEngine::wait(double seconds) {
    using namespace std::chrono;
    using namespace std::chrono_literals;
    fixedWaitSeconds_ += seconds;
    const auto scaled = duration_cast<nanoseconds>(duration<double>(seconds * waitScale_));
    // Only the time ends it: the timer ends with the engine, and a run whose engine has ended
    // at exit must not go on. Qt's timer behind it is only a backstop.
    auto* timer = new PreciseSingleShot(scaled, this);
    co_await SignalOrTimeout(timer, &PreciseSingleShot::fired,
                             duration_cast<milliseconds>(scaled) + 1s, this);
    timer->deleteLater();
}

std::optional<RunningApplication> LayoutEngine::firstRunningApplication(const QString& bundleId) {
    for (const RunningApplication& app : platform_.windows->applications()) {
        if (app.appId == bundleId)
            return app;
    }
    return std::nullopt;
}

QCoro::Task<> LayoutEngine::runLayout(Layout layout, bool launchApps, ApplySummary* summary) {
    ApplySummary counts;
    const std::vector<WindowInfo> included = layout.includedWindows();
    logLine(prefix + QStringLiteral("========== APPLYING LAYOUT '") + layout.name +
            QStringLiteral("' =========="));
    logLine(prefix + QStringLiteral("Layout has ") + QString::number(layout.windows.size()) +
            QStringLiteral(" windows across ") + QString::number(layout.appNames().size()) +
            QStringLiteral(" apps (") + QString::number(layout.windows.size() - included.size()) +
            QStringLiteral(" excluded)"));
    // Said plainly: a hotkey, the switcher or a schedule gives no other sign of it.
    if (layout.allWindowsExcluded())
        logLine(prefix + QStringLiteral("Nothing to place - every window of '") + layout.name +
                QStringLiteral("' is excluded"));
    setApplyingLayoutName(layout.name);
    setLastError(std::nullopt);
    beginKeepingWindows(layout.name);
    platform_.windows->keepWindowDescriptions(true);

    // Running check.
    const std::vector<AppGroup> apps = groupByApplication(included);
    std::vector<const AppGroup*> notRunning;
    for (const AppGroup& app : apps) {
        if (firstRunningApplication(app.bundleId)) {
            logLine(prefix + QStringLiteral("App '") + app.name +
                    QStringLiteral("' is already running"));
        } else {
            logLine(prefix + QStringLiteral("App '") + app.name +
                    QStringLiteral("' is NOT running - will launch"));
            notRunning.push_back(&app);
        }
    }

    // Launch what is missing and give each launched application time to show a window. One
    // that could not be launched has nothing to wait for.
    const bool launching = launchApps && (!launchAllowed_ || launchAllowed_());
    if (launchApps && !launching && !notRunning.empty())
        logLine(prefix + QStringLiteral("Launching apps on restore is switched off - ") +
                QString::number(notRunning.size()) + QStringLiteral(" apps not launched"));
    if (launching && !notRunning.empty()) {
        logLine(prefix + QStringLiteral("Launching ") + QString::number(notRunning.size()) +
                QStringLiteral(" apps..."));
        std::vector<const AppGroup*> launched;
        for (const AppGroup* app : notRunning) {
            if (co_await startApp(app->bundleId))
                launched.push_back(app);
            else
                logLine(prefix + app->name +
                        QStringLiteral(" was not launched - not waiting for its window"));
        }
        if (!launched.empty()) {
            co_await wait(afterLaunchWait);
            for (const AppGroup* app : launched)
                co_await waitForAppWindow(app->bundleId, app->name, launchedWindowTimeout);
        }
    }

    logLine(prefix + QStringLiteral("Unhiding all apps..."));
    for (const AppGroup& app : apps) {
        if (auto running = firstRunningApplication(app.bundleId))
            platform_.windows->unhideApplication(running->pid);
    }
    co_await wait(afterUnhideWait);

    // First placement pass, back to front: the application of the front-most saved window
    // comes last, applications with only minimised windows first.
    logLine(prefix + QStringLiteral("Positioning windows sequentially by app..."));
    std::optional<qint64> zFloor;
    for (const WindowInfo& window : included) {
        if (!window.isMinimized && (!zFloor || window.zIndex < *zFloor))
            zFloor = window.zIndex;
    }
    std::optional<WindowInfo> frontWindow;
    for (const WindowInfo& window : included) {
        if (!window.isMinimized && window.zIndex == zFloor.value_or(0)) {
            frontWindow = window;
            break;
        }
    }
    auto stackingKey = [](const AppGroup& app) {
        qint64 key = std::numeric_limits<qint64>::max();
        for (const WindowInfo& window : app.windows) {
            if (!window.isMinimized)
                key = std::min(key, window.zIndex);
        }
        return key;
    };
    std::vector<const AppGroup*> placementOrder;
    for (const AppGroup& app : apps)
        placementOrder.push_back(&app);
    std::stable_sort(
        placementOrder.begin(), placementOrder.end(),
        [&](const AppGroup* a, const AppGroup* b) { return stackingKey(*a) > stackingKey(*b); });

    // Every paired window's desktop first, in ascending order: where the desktop removes an
    // empty desktop (GNOME's dynamic workspaces), each is filled before the next is asked for.
    // The pairing is made again, and logged, as each application is placed.
    forgetDesktopMoves();
    if (!platform_.windows->framesWaitForShownDesktop() &&
        std::any_of(included.begin(), included.end(),
                    [](const WindowInfo& w) { return w.desktop && *w.desktop >= 0; })) {
        std::vector<std::pair<WindowInfo, WindowId>> desktopPairs;
        for (const AppGroup* app : placementOrder) {
            const auto running = firstRunningApplication(app->bundleId);
            const auto live = running ? platform_.windows->applicationWindows(running->pid)
                                      : WindowRead<std::vector<WindowId>>{};
            if (!running || !hasWindows(live))
                continue;
            const std::map<QUuid, WindowId> pairs =
                matchWindows(app->windows, *live.value, MatchLog::Quiet);
            for (const WindowInfo& saved : app->windows)
                if (const auto pair = pairs.find(saved.id); pair != pairs.end())
                    desktopPairs.emplace_back(saved, pair->second);
        }
        co_await moveToSavedDesktops(std::move(desktopPairs));
    }

    std::vector<WindowInfo> retry;
    auto count = [&](const GroupPlacement& placed) { countPlacement(placed, counts); };

    for (const AppGroup* app : placementOrder) {
        const auto running = firstRunningApplication(app->bundleId);
        if (!running) {
            logLine(prefix + QStringLiteral("App not running: ") + app->bundleId);
            retry.insert(retry.end(), app->windows.begin(), app->windows.end());
            continue;
        }
        const qint32 pid = running->pid;
        auto live = platform_.windows->applicationWindows(pid);
        if (!hasWindows(live)) {
            logLine(appTag(app->name) +
                    QStringLiteral("AX windows not accessible, activating once..."));
            platform_.windows->activateApplication(pid);
            co_await wait(afterActivationForWindowsWait);
            live = platform_.windows->applicationWindows(pid);
        }
        if (!hasWindows(live)) {
            logLine(appTag(app->name) + QStringLiteral("No AX windows available, skipping"));
            retry.insert(retry.end(), app->windows.begin(), app->windows.end());
            continue;
        }

        const std::map<QUuid, WindowId> pairs = matchWindows(app->windows, *live.value);
        std::vector<std::pair<WindowInfo, WindowId>> paired;
        for (const WindowInfo& saved : app->windows) {
            const auto pair = pairs.find(saved.id);
            if (pair != pairs.end()) {
                paired.emplace_back(saved, pair->second);
            } else {
                logLine(appTag(app->name) + QStringLiteral("No match for '") +
                        titleOrUntitled(saved) + QStringLiteral("' (index ") +
                        QString::number(saved.windowIndex) + QStringLiteral(") - skipping"));
                retry.push_back(saved);
            }
        }
        std::vector<GroupPlacement> prepared = co_await prepareGroup(std::move(paired));
        const bool anyVisible = std::any_of(app->windows.begin(), app->windows.end(),
                                            [](const WindowInfo& w) { return !w.isMinimized; });
        // The application is activated as soon as its moves are sent, and the manager's
        // answers come in during the activation's own wait, so a run waits once per
        // application instead of twice. Where frames wait for their desktop to be shown, the
        // windows must be on their desktops before anything is raised.
        if (anyVisible && !platform_.windows->framesWaitForShownDesktop()) {
            QCoro::Task<std::vector<GroupPlacement>> finishing = finishGroup(std::move(prepared));
            platform_.windows->activateApplication(pid);
            co_await wait(afterActivationForStackingWait);
            for (const GroupPlacement& placed : co_await std::move(finishing))
                count(placed);
        } else {
            for (const GroupPlacement& placed : co_await finishGroup(std::move(prepared)))
                count(placed);
            if (anyVisible) {
                platform_.windows->activateApplication(pid);
                co_await wait(afterActivationForStackingWait);
            }
        }
        if (anyVisible)
            logLine(prefix + QStringLiteral("Activated ") + app->name +
                    QStringLiteral(" for z-order"));
    }

    // One more try for what was not placed, against each application's windows as they are now.
    if (!retry.empty()) {
        logLine(prefix + QString::number(retry.size()) +
                QStringLiteral(" window(s) need retry, waiting 1s..."));
        co_await wait(beforeRetryWait);
        for (const AppGroup& group : groupByApplication(retry)) {
            const auto running = firstRunningApplication(group.bundleId);
            const auto live = running ? platform_.windows->applicationWindows(running->pid)
                                      : WindowRead<std::vector<WindowId>>{};
            if (!running || !hasWindows(live)) {
                counts.notFound += static_cast<int>(group.windows.size());
                continue;
            }
            const std::map<QUuid, WindowId> pairs = matchWindows(group.windows, *live.value);
            std::vector<std::pair<WindowInfo, WindowId>> paired;
            for (const WindowInfo& saved : group.windows) {
                const auto pair = pairs.find(saved.id);
                if (pair == pairs.end())
                    ++counts.notFound;
                else
                    paired.emplace_back(saved, pair->second);
            }
            for (const GroupPlacement& placed : co_await placeWindows(std::move(paired))) {
                count(placed);
                logLine(prefix + QStringLiteral("Retry succeeded for ") + placed.saved.appName);
            }
        }
    }

    co_await platform_.windows->holdFrames();

    if (frontWindow && !frontWindow->isMinimized) {
        if (auto running = firstRunningApplication(frontWindow->appBundleId)) {
            platform_.windows->activateApplication(running->pid);
            logLine(prefix + QStringLiteral("Final raise of frontmost app '") +
                    frontWindow->appName + u'\'');
        }
    }

    // Said once for the run, not per window: a tiling desktop arranges most of them.
    if (counts.leftToTiling > 0)
        logLine(prefix + QString::number(counts.leftToTiling) +
                QStringLiteral(" window(s) left to the tiling layout - only their desktop was "
                               "restored"));

    forgetDesktopMoves();
    endKeepingWindows();
    platform_.windows->keepWindowDescriptions(false);
    if (store_)
        store_->setLastAppliedLayoutId(layout.id);
    setApplyingLayoutName(std::nullopt);
    logLine(prefix + QStringLiteral("========== FINISHED APPLYING LAYOUT '") + layout.name +
            QStringLiteral("' =========="));
    if (summary)
        *summary = counts;
    Q_EMIT runFinished(layout.id, layout.name, counts);
}

void LayoutEngine::countPlacement(const GroupPlacement& placed, ApplySummary& counts) {
    if (placed.placement == Placement::AlreadyCorrect) {
        ++counts.alreadyCorrect;
    } else if (placed.placement == Placement::NotPlaced) {
        ++counts.notPlaced;
        counts.notPlacedReasons << placed.notPlacedReason;
    } else if (placed.placement == Placement::LeftToTiling) {
        ++counts.leftToTiling;
    } else {
        ++counts.placed;
    }
}

QCoro::Task<> LayoutEngine::positionWindow(WindowInfo saved, WindowId window) {
    std::vector<std::pair<WindowInfo, WindowId>> one;
    one.emplace_back(std::move(saved), window);
    co_await placeWindows(std::move(one));
}

void LayoutEngine::moveToSavedDesktop(const WindowInfo& saved, WindowId window) {
    if (!saved.desktop)
        return;
    const WindowRead<qint64> current = platform_.windows->windowDesktop(window);
    // No virtual desktops here, or the window is gone: nothing to move.
    if (!current.ok() || *current.value == *saved.desktop)
        return;
    const QString tag = appTag(saved.appName);
    const QString named = u'\'' + titleOrUntitled(saved) + u'\'';
    if (*saved.desktop == WindowSystem::allDesktops) {
        platform_.windows->setWindowDesktop(window, WindowSystem::allDesktops);
        logLine(tag + QStringLiteral("Moved ") + named + QStringLiteral(" to every desktop"));
        return;
    }
    const std::optional<qint64> count = platform_.windows->desktopCount();
    if (!count || *saved.desktop >= *count) {
        logLine(tag + named + QStringLiteral(" was on desktop ") +
                QString::number(*saved.desktop + 1) + QStringLiteral(", which no longer exists (") +
                QString::number(count.value_or(0)) +
                QStringLiteral(" desktops) - left on its desktop"));
        return;
    }
    platform_.windows->setWindowDesktop(window, *saved.desktop);
    logLine(tag + QStringLiteral("Moved ") + named + QStringLiteral(" to desktop ") +
            QString::number(*saved.desktop + 1));
}

void LayoutEngine::forgetDesktopMoves() {
    desktopsDone_.clear();
    desktopsNotKept_.clear();
    shownForFrame_.clear();
}

bool LayoutEngine::desktopAfterFrame(const WindowInfo& saved) {
    if (!platform_.windows->framesWaitForShownDesktop() || !saved.desktop || *saved.desktop < 0)
        return false;
    const std::optional<qint64> shown = platform_.windows->currentDesktop();
    return !shown || *shown != *saved.desktop;
}

QCoro::Task<> LayoutEngine::showForFrame(const WindowInfo& saved, WindowId window) {
    if (!desktopAfterFrame(saved))
        co_return;
    // Only when the window will go on to its saved desktop; otherwise it would stay here.
    const std::optional<qint64> count = platform_.windows->desktopCount();
    if (!count || *saved.desktop >= *count)
        co_return;
    const std::optional<qint64> shown = platform_.windows->currentDesktop();
    const WindowRead<qint64> on = platform_.windows->windowDesktop(window);
    if (!shown || !on.ok() || *on.value == WindowSystem::allDesktops || *on.value == *shown)
        co_return;
    // Awaited: KWin applies a frame only once the window is on the shown desktop.
    shownForFrame_.insert(window);
    std::vector<std::pair<WindowId, qint64>> hop{{window, *shown}};
    co_await platform_.windows->setWindowDesktops(std::move(hop));
}

QCoro::Task<>
LayoutEngine::moveToSavedDesktops(std::vector<std::pair<WindowInfo, WindowId>> pairs) {
    const std::optional<qint64> count = platform_.windows->desktopCount();
    std::vector<std::pair<WindowInfo, WindowId>> moves;
    for (auto& [saved, window] : pairs) {
        // Every desktop, and desktops that no longer exist, are each window's own affair.
        if (!saved.desktop || *saved.desktop < 0 || !count || *saved.desktop >= *count)
            continue;
        const WindowRead<qint64> current = platform_.windows->windowDesktop(window);
        if (current.ok() && (*current.value != *saved.desktop || shownForFrame_.count(window)))
            moves.emplace_back(std::move(saved), window);
    }
    if (moves.empty())
        co_return;
    std::stable_sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) {
        return *a.first.desktop < *b.first.desktop;
    });
    std::vector<std::pair<WindowId, qint64>> asked;
    for (const auto& [saved, window] : moves) {
        keepWindowBefore(saved, window); // as it was before this first change, for undo
        asked.emplace_back(window, *saved.desktop);
        desktopsDone_.insert(window);
        logLine(appTag(saved.appName) + QStringLiteral("Moved '") + titleOrUntitled(saved) +
                QStringLiteral("' to desktop ") + QString::number(*saved.desktop + 1));
    }
    const std::vector<WindowSystem::DesktopLanding> landed =
        co_await platform_.windows->setWindowDesktops(std::move(asked));
    for (std::size_t i = 0; i < moves.size() && i < landed.size(); ++i) {
        const WindowInfo& saved = moves[i].first;
        if (!landed[i].desktop || *landed[i].desktop == *saved.desktop)
            continue;
        const QString reason =
            u'\'' + titleOrUntitled(saved) + QStringLiteral("' of ") + saved.appName +
            QStringLiteral(" is on desktop ") + QString::number(*landed[i].desktop + 1) +
            QStringLiteral(", not on desktop ") + QString::number(*saved.desktop + 1) +
            (landed[i].reason.isEmpty() ? QString() : QStringLiteral(": ") + landed[i].reason);
        desktopsNotKept_[moves[i].second] = reason;
        logLine(appTag(saved.appName) + QStringLiteral("Not kept on its desktop: ") + reason);
    }
}

QCoro::Task<std::vector<LayoutEngine::GroupPlacement>>
LayoutEngine::placeWindows(std::vector<std::pair<WindowInfo, WindowId>> group) {
    std::vector<GroupPlacement> prepared = co_await prepareGroup(std::move(group));
    co_return co_await finishGroup(std::move(prepared));
}

QCoro::Task<std::vector<LayoutEngine::GroupPlacement>>
LayoutEngine::prepareGroup(std::vector<std::pair<WindowInfo, WindowId>> group) {
    std::vector<GroupPlacement> entries;
    entries.reserve(group.size());
    for (auto& [saved, window] : group) {
        keepWindowBefore(saved, window);
        entries.push_back({std::move(saved), window, std::nullopt, false, std::nullopt, {}});
    }
    const std::size_t shownBefore = shownForFrame_.size();
    for (GroupPlacement& entry : entries)
        co_await prepareWindow(&entry);
    if (shownForFrame_.size() > shownBefore)
        co_await wait(afterShownForFrameWait);
    co_return entries;
}

QCoro::Task<std::vector<LayoutEngine::GroupPlacement>>
LayoutEngine::finishGroup(std::vector<GroupPlacement> entries) {
    // Every move is sent before any answer is awaited, so the window manager works through
    // them together and a window that never answers holds up none of the others.
    std::vector<WindowFrame> moves;
    for (const GroupPlacement& entry : entries) {
        if (!entry.placement && entry.writable)
            moves.push_back({entry.window, entry.saved.frame});
    }
    if (!moves.empty())
        co_await platform_.windows->setWindowFrames(std::move(moves));

    // Every frame is read back before any window is raised: a raise makes the desktop's next
    // read a new one.
    for (GroupPlacement& entry : entries) {
        if (entry.placement)
            continue;
        const WindowRead<QPointF> landedAt = platform_.windows->windowPosition(entry.window);
        const WindowRead<QSizeF> landedSize = platform_.windows->windowSize(entry.window);
        if (landedAt.ok() && landedSize.ok())
            entry.landed = QRectF(*landedAt.value, *landedSize.value);
    }
    if (platform_.windows->framesWaitForShownDesktop()) {
        // Placed where they are shown, now to their desktops, answered before any is raised.
        std::vector<std::pair<WindowInfo, WindowId>> toDesktops;
        for (const GroupPlacement& entry : entries)
            if (desktopAfterFrame(entry.saved))
                toDesktops.emplace_back(entry.saved, entry.window);
        co_await moveToSavedDesktops(std::move(toDesktops));
        for (GroupPlacement& entry : entries) {
            if (desktopAfterFrame(entry.saved) && !desktopsDone_.count(entry.window))
                moveToSavedDesktop(entry.saved, entry.window);
            const auto notKept = desktopsNotKept_.find(entry.window);
            if (entry.placement == Placement::AlreadyCorrect && notKept != desktopsNotKept_.end()) {
                entry.placement = Placement::NotPlaced;
                entry.notPlacedReason = notKept->second;
            }
        }
    }
    for (GroupPlacement& entry : entries) {
        if (!entry.placement)
            entry.placement = finishWindow(entry);
    }
    if (platform_.windows->framesWaitForShownDesktop()) {
        // Undo and single placements outside a run must not find them done next time.
        for (const GroupPlacement& entry : entries) {
            desktopsDone_.erase(entry.window);
            desktopsNotKept_.erase(entry.window);
            shownForFrame_.erase(entry.window);
        }
    }
    co_return entries;
}

QCoro::Task<> LayoutEngine::prepareWindow(GroupPlacement* entry) {
    const WindowInfo& saved = entry->saved;
    const WindowId window = entry->window;
    const QString tag = appTag(saved.appName);
    // The desktop first, so the frame is set where the window will be seen; where frames wait
    // for their desktop to be shown, a hidden one after the frame instead.
    if (!desktopsDone_.count(window) && !desktopAfterFrame(saved))
        moveToSavedDesktop(saved, window);
    // A tiling layout decides the frame; asking for another one would only be refused.
    if (platform_.windows->windowTiled(window)) {
        entry->placement = Placement::LeftToTiling;
        co_return;
    }
    const WindowRead<bool> minimizedRead = platform_.windows->windowMinimized(window);
    const bool currentlyMinimized = minimizedRead.ok() && *minimizedRead.value;
    // One the desktop did not keep on its desktop is never taken as already correct.
    const bool desktopKept = !desktopsNotKept_.count(window);
    if (saved.isMinimized && currentlyMinimized && desktopKept) {
        logLine(tag + QStringLiteral("Already minimized - skipping"));
        entry->placement = Placement::AlreadyCorrect;
        co_return;
    }
    const bool restore = currentlyMinimized && !saved.isMinimized;

    const QRectF current = readWindowFrame(window);
    const QRectF& target = saved.frame;
    const double dx = current.x() - target.x();
    const double dy = current.y() - target.y();
    const double dw = current.width() - target.width();
    const double dh = current.height() - target.height();
    const bool positionCorrect =
        std::abs(dx) <= positionTolerance && std::abs(dy) <= positionTolerance;
    const bool sizeCorrect = std::abs(dw) <= positionTolerance && std::abs(dh) <= positionTolerance;
    if (positionCorrect && sizeCorrect && !saved.isMinimized && !currentlyMinimized &&
        desktopKept) {
        logLine(tag + QStringLiteral("Already correct at (") + integer(current.x()) + u',' +
                integer(current.y()) + u' ' + integer(current.width()) + u'x' +
                integer(current.height()) + QStringLiteral(") - skipping"));
        entry->placement = Placement::AlreadyCorrect;
        co_return;
    }

    logLine(tag + u'\'' + titleOrUntitled(saved) + QStringLiteral("' needs repositioning"));
    logLine(prefix + QStringLiteral("  Current: ") + frameText(current));
    logLine(prefix + QStringLiteral("  Target:  ") + frameText(target));
    logLine(prefix + QStringLiteral("  Delta:   x=") + integer(dx) + QStringLiteral(" y=") +
            integer(dy) + QStringLiteral(" w=") + integer(dw) + QStringLiteral(" h=") +
            integer(dh));

    if (restore) {
        platform_.windows->setWindowMinimized(window, false);
        co_await wait(afterRestoreWait);
    }
    co_await showForFrame(saved, window);
    // A frame that cannot be expressed as a window geometry is not written.
    entry->writable = isFinite(target);
}

LayoutEngine::Placement LayoutEngine::finishWindow(GroupPlacement& entry) {
    const WindowInfo& saved = entry.saved;
    const QRectF& target = saved.frame;
    // Only a frame read back where it was asked to be counts: without a window manager, or
    // with one that died or refused, nothing moves although every request was sent.
    const bool landedOnTarget =
        entry.writable && entry.landed &&
        std::abs(entry.landed->x() - target.x()) <= positionTolerance &&
        std::abs(entry.landed->y() - target.y()) <= positionTolerance &&
        std::abs(entry.landed->width() - target.width()) <= positionTolerance &&
        std::abs(entry.landed->height() - target.height()) <= positionTolerance;
    if (!saved.isMinimized)
        platform_.windows->raiseWindow(entry.window);
    else
        platform_.windows->setWindowMinimized(entry.window, true);
    const auto notKept = desktopsNotKept_.find(entry.window);
    if (landedOnTarget && notKept == desktopsNotKept_.end())
        return Placement::Placed;
    const QString described =
        u'\'' + titleOrUntitled(saved) + QStringLiteral("' of ") + saved.appName;
    entry.notPlacedReason =
        landedOnTarget    ? notKept->second
        : !entry.writable ? described + QStringLiteral(" has a saved frame no window can have")
        : !entry.landed ? described + QStringLiteral(" could not be read back (the window is gone)")
                        : described + QStringLiteral(" is at ") + frameText(*entry.landed) +
                              QStringLiteral(", not at ") + frameText(target);
    logLine(appTag(saved.appName) + QStringLiteral("Not placed: ") + entry.notPlacedReason);
    return Placement::NotPlaced;
}

QCoro::Task<> LayoutEngine::launchApp(QString bundleId) {
    co_await startApp(std::move(bundleId));
}

QCoro::Task<bool> LayoutEngine::startApp(QString bundleId) {
    const std::optional<QString> location =
        platform_.launcher ? platform_.launcher->findApplication(bundleId) : std::nullopt;
    if (!location) {
        logLine(prefix + QStringLiteral("Could not find app URL for ") + bundleId);
        co_return false;
    }
    const std::optional<QString> error = co_await platform_.launcher->launch(*location);
    if (!error)
        logLine(prefix + QStringLiteral("Successfully launched ") + bundleId);
    else
        logLine(prefix + QStringLiteral("Failed to launch ") + bundleId + QStringLiteral(" - ") +
                    *error,
                LogPriority::warning);
    co_return !error;
}

QCoro::Task<bool> LayoutEngine::waitForAppWindow(QString bundleId, QString appName,
                                                 double timeoutSeconds) {
    QElapsedTimer started;
    started.start();
    // Elapsed time in the run's nominal seconds, so shortened test waits read the same.
    auto elapsedSeconds = [&] {
        const double scale = waitScale_ > 0 ? waitScale_ : 1.0;
        return static_cast<double>(started.nsecsElapsed()) / 1e9 / scale;
    };
    logLine(prefix + QStringLiteral("Waiting for ") + appName +
            QStringLiteral(" to create window (timeout: ") +
            QString::number(static_cast<qint64>(timeoutSeconds)) + QStringLiteral("s)..."));
    for (;;) {
        if (!(elapsedSeconds() < timeoutSeconds)) {
            logLine(prefix + QStringLiteral("Timeout waiting for ") + appName +
                    QStringLiteral(" to create window"));
            co_return false;
        }
        if (auto running = firstRunningApplication(bundleId)) {
            const auto live = platform_.windows->applicationWindows(running->pid);
            if (hasWindows(live)) {
                logLine(prefix + appName + QStringLiteral(" has ") +
                        QString::number(live.value->size()) + QStringLiteral(" window(s) after ") +
                        QString::asprintf("%.1f", elapsedSeconds()) + u's');
                co_return true;
            }
        }
        co_await waitForWindowChange(windowPollInterval);
    }
}

QCoro::Task<> LayoutEngine::waitForWindowChange(double seconds) {
    WindowChanges* changes = platform_.windows->windowChanges();
    if (!changes) {
        co_await wait(seconds);
        co_return;
    }
    const auto scaled = std::chrono::duration<double>(seconds * waitScale_);
    co_await SignalOrTimeout(changes, &WindowChanges::changed,
                             std::chrono::duration_cast<std::chrono::milliseconds>(scaled), this);
}

} // namespace tavorin
