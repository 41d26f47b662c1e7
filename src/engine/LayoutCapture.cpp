// Capture: turns the windows open right now into a new layout. Four passes add to one list:
// ordinary windows of the applications the window list shows, minimised windows, windows on
// other desktops (known only from the window list), and a fallback for regular applications
// the window list did not show.
#include "engine/LayoutEngine.h"
#include "engine/WindowStatusCode.h"

#include "platform/ScreenSource.h"
#include "support/Log.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <map>

namespace tavorin {

namespace {

// Owners whose windows are never part of a layout: Tavorin itself and desktop furniture.
const QStringList excludedOwnerNames = {
    QStringLiteral("Tavorin"),
    QStringLiteral("Control Center"),
    QStringLiteral("Notification Center"),
    QStringLiteral("WindowServer"),
    QStringLiteral("Dock"),
};

// Windows narrower or shorter than this are dropped, both from the window list and by tooSmall. A
// failed frame read gives a 0x0 size, so that window is always dropped as well.
constexpr double minimumWindowSize = 100.0;
// Two frames count as the same when the summed absolute differences stay within this. For example,
// x off by 4 and y off by 5 gives 9, which passes; 6 and 5 gives 11, which fails.
constexpr double duplicateTolerance = 10.0;
// Only window-list entries on this layer are considered; entries on any other layer are skipped
// before anything else is read.
constexpr qint64 ordinaryLayer = 0;

// One kept entry of the window list.
struct KeptWindow {
    // Holds 0 when the list entry carried no id. Such entries never enter listedElsewhere, which
    // takes only positive numbers.
    qint64 windowNumber = 0;
    QString bundleId;
    QString appName;
    QRectF frame;
    std::optional<QString> title;
    // An entry that does not report visibility counts as off-screen. It then goes into
    // listedElsewhere and becomes a candidate for the other-space pass.
    bool isOnscreen = false;
    // Defaults to fully opaque when not reported. Entries with exactly 0.0 are skipped by the
    // other-space pass.
    double alpha = 1.0;
};

// One application seen in the window list.
struct AppVisibility {
    QString bundleId;
    QString appName;
    qint32 pid = 0;
    // Holds the qualifying-entry counter at the application's first kept entry. Applications are
    // later sorted ascending by it, and each application gets a distinct value, so the sort has no
    // ties.
    qint64 frontmostZIndex = 0;
    // Counts the application's entries that passed every window-list filter, including those kept
    // without a position.
    qint64 windowCount = 0;
};

// Coordinates and sizes in log lines: decimal integers truncated toward zero.
QString whole(double value) {
    // Non-finite values and magnitudes near the qint64 limit cannot be cast safely, so they are
    // printed with zero decimals instead. All other values truncate, so 12.9 prints "12" and -3.7
    // prints "-3".
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return QString::number(value, 'f', 0);
    return QString::number(static_cast<qint64>(value));
}

QString titleText(const std::optional<QString>& title) {
    return title.value_or(QStringLiteral("untitled"));
}

bool tooSmall(const QRectF& frame) {
    return frame.width() < minimumWindowSize || frame.height() < minimumWindowSize;
}

bool isExcludedOwner(const QString& ownerName) {
    return excludedOwnerNames.contains(ownerName);
}

bool isOwnProcess(qint32 pid) {
    return pid == QCoreApplication::applicationPid();
}

// Applications without a stable identifier cannot be found again, so they are never captured.
bool isUsableBundleId(const std::optional<QString>& bundleId) {
    // Rejects an absent identifier as well as any identifier beginning with "unknown.".
    return bundleId && !bundleId->startsWith(QLatin1String("unknown."));
}

// The running applications the two application passes may read.
bool isCapturableApplication(const RunningApplication& app) {
    // A missing name is checked against the exclusion list as an empty string. It is therefore not
    // excluded by name alone.
    return isUsableBundleId(app.appId) && app.role == ApplicationRole::Regular &&
           !isExcludedOwner(app.name.value_or(QString())) && !isOwnProcess(app.pid);
}

std::optional<QString> readTitle(WindowSystem& ws, WindowId window) {
    const WindowRead<QString> title = ws.windowTitle(window);
    // A failed read yields no title, which titleText later logs as "untitled".
    return title.ok() ? title.value : std::nullopt;
}

std::optional<qint64> readDesktop(WindowSystem& ws, WindowId window) {
    const WindowRead<qint64> desktop = ws.windowDesktop(window);
    return desktop.ok() ? desktop.value : std::nullopt;
}

bool readsMinimized(WindowSystem& ws, WindowId window) {
    const WindowRead<bool> minimized = ws.windowMinimized(window);
    // A failed read counts as not minimised.
    return minimized.ok() && *minimized.value;
}

// Within the other-space tolerance: width and height off by at most 10 in total.
bool nearlySameSize(const QRectF& a, const QRectF& b) {
    return std::fabs(a.width() - b.width()) + std::fabs(a.height() - b.height()) <=
           duplicateTolerance;
}

// Likewise for the position, and the size as above.
bool nearlySameFrame(const QRectF& a, const QRectF& b) {
    return std::fabs(a.x() - b.x()) + std::fabs(a.y() - b.y()) <= duplicateTolerance &&
           nearlySameSize(a, b);
}

std::vector<Screen> connectedScreens(ScreenSource* source) {
    return source ? source->screens() : std::vector<Screen>{};
}

// The display a frame is on: the first screen, in the platform's order, that it overlaps and
// that has an identifier, else the primary's.
quint32 displayIdAmong(const std::vector<Screen>& screens, const QRectF& frame) {
    // With no screens at all, every frame maps to display 0.
    if (screens.empty())
        return 0;
    // Screens report their frames with y up from the primary's lower edge; windows use y down
    // from its upper edge. Compare in the windows' space, or a monitor stacked above or below
    // another (or one of a different height) claims the wrong windows.
    const double primaryHeight = screens.front().frame.height();
    for (const Screen& screen : screens) {
        const QRectF& bl = screen.frame;
        const QRectF topLeft(bl.x(), primaryHeight - (bl.y() + bl.height()), bl.width(),
                             bl.height());
        // An overlapping screen without a number is passed over, and the search continues with the
        // next screen.
        if (topLeft.intersects(frame) && screen.number)
            return *screen.number;
    }
    // This is reached when the frame touches no numbered screen. The first screen's number is
    // used, or 0 if it has none.
    return screens.front().number.value_or(0);
}

MonitorConfiguration configurationOf(const std::vector<Screen>& screens) {
    MonitorConfiguration config;
    // displayCount counts every screen, while displayIds holds only numbered ones, so the two can
    // disagree.
    config.displayCount = static_cast<qint64>(screens.size());
    std::vector<DisplayResolution> resolutions;
    QStringList names;
    for (const Screen& screen : screens) {
        if (screen.number)
            config.displayIds.push_back(*screen.number);
        // Each resolution is the frame size truncated to whole numbers, listed in screen order,
        // including screens without a number.
        resolutions.push_back({static_cast<qint64>(screen.frame.width()),
                               static_cast<qint64>(screen.frame.height())});
        names << screen.name;
    }
    // The display names joined with " + ", for example "A + B" for two screens.
    config.description = names.join(QStringLiteral(" + "));
    config.displayResolutions = std::move(resolutions);
    config.displayNames = std::move(names);
    return config;
}

} // namespace

std::optional<Layout> LayoutEngine::captureCurrentLayout(const QString& name, const QString& icon) {
    // platform_.windows is dereferenced without a check, so it must be set before capture.
    WindowSystem& ws = *platform_.windows;
    logLine(QStringLiteral("LayoutEngine: Capturing layout '") + name + u'\'');

    // Window-list pass.
    const std::optional<std::vector<ListedWindow>> list = ws.windowList();
    // Without a window list, none of the four passes run. The capture fails with an error
    // recorded.
    if (!list) {
        setLastError(QStringLiteral("Failed to get window list"));
        logLine(QStringLiteral("LayoutEngine: Failed to get window list"), LogPriority::warning);
        return std::nullopt;
    }
    logLine(QStringLiteral("LayoutEngine: Found %1 total CGWindowList entries").arg(list->size()));
    // One read of the displays serves every window and the layout's display set.
    const std::vector<Screen> screens = connectedScreens(platform_.screens);

    std::vector<KeptWindow> listed;
    std::map<QString, AppVisibility> visibleApps;
    // Counts entries that passed every filter, whether or not their frame was complete. It serves
    // as the front-to-back rank fed into frontmostZIndex.
    qint64 qualifying = 0;
    for (const ListedWindow& entry : *list) {
        if (!entry.pid || !entry.frame || entry.layer != ordinaryLayer)
            continue;
        const qint32 pid = *entry.pid;
        const std::optional<RunningApplication> app = ws.application(pid);
        // The list's own owner name takes precedence; the running application's name is used only
        // when the list gives none.
        std::optional<QString> ownerName = entry.applicationName;
        if (!ownerName && app)
            ownerName = app->name;
        if (!ownerName || isExcludedOwner(*ownerName) || isOwnProcess(pid))
            continue;
        // An entry whose pid has no running application passes this check, but it is rejected a
        // few lines later by the identifier test.
        if (app && app->role != ApplicationRole::Regular)
            continue;
        const WindowBounds& bounds = *entry.frame;
        // A missing width or height rejects the entry just as an undersized one does.
        if (!bounds.width || !bounds.height || *bounds.width < minimumWindowSize ||
            *bounds.height < minimumWindowSize)
            continue;
        if (!app || !isUsableBundleId(app->appId))
            continue;
        const QString bundleId = *app->appId;

        // Later entries of an application only raise its count. Because qualifying only grows, the
        // minimum keeps the first entry's rank, and the pid and name stay those of the first
        // entry.
        if (auto it = visibleApps.find(bundleId); it != visibleApps.end()) {
            it->second.frontmostZIndex = std::min(it->second.frontmostZIndex, qualifying);
            ++it->second.windowCount;
        } else {
            visibleApps.emplace(bundleId, AppVisibility{bundleId, *ownerName, pid, qualifying, 1});
        }
        // A frame needs all four values; without them the application still counts as seen.
        if (bounds.x && bounds.y) {
            // A missing window id is stored as 0.
            listed.push_back({entry.id.value_or(0), bundleId, *ownerName,
                              QRectF(*bounds.x, *bounds.y, *bounds.width, *bounds.height),
                              entry.title, entry.visible.value_or(false),
                              entry.opacity.value_or(1.0)});
        }
        // Incremented even when the entry lacked x or y, so ranks reflect every qualifying entry.
        ++qualifying;
    }
    logLine(QStringLiteral("LayoutEngine: Found %1 visible apps from CGWindowList")
                .arg(visibleApps.size()));

    std::vector<WindowInfo> windows;
    // Each added window gets a new uuid, reads its desktop from the source window, and takes its
    // position in the combined list as zIndex. For example, the third window added from any pass
    // gets zIndex 2.
    auto addWindow = [&windows, &ws](WindowInfo info, WindowId source) {
        info.id = QUuid::createUuid();
        info.desktop = readDesktop(ws, source);
        info.zIndex = static_cast<qint64>(windows.size());
        windows.push_back(std::move(info));
        return windows.back().zIndex;
    };

    // An application's own window list shows its windows on every virtual desktop, where the
    // window list tells those on another desktop apart. They are left to the other-space pass,
    // so the layout records them as windows of another desktop. The window list numbers
    // windows by the same ids the application lists use.
    QSet<WindowId> listedElsewhere;
    // Collects the ids of off-screen entries. Later passes consult this set, so those windows are
    // not captured as ordinary ones.
    for (const KeptWindow& entry : listed) {
        if (!entry.isOnscreen && entry.windowNumber > 0)
            listedElsewhere.insert(static_cast<WindowId>(entry.windowNumber));
    }

    // Accessibility pass: ordinary windows, applications front-most first.
    std::vector<const AppVisibility*> byFront;
    for (const auto& [bundleId, app] : visibleApps)
        byFront.push_back(&app);
    // Orders applications by their first qualifying rank, so their windows receive lower zIndex
    // values in that order.
    std::sort(byFront.begin(), byFront.end(), [](const AppVisibility* a, const AppVisibility* b) {
        return a->frontmostZIndex < b->frontmostZIndex;
    });
    for (const AppVisibility* app : byFront) {
        const WindowRead<std::vector<WindowId>> appWindows = ws.applicationWindows(app->pid);
        // The application is skipped here. If it ends up with no captured window at all, the
        // fallback pass tries it again.
        if (!appWindows.ok() || appWindows.value->empty()) {
            logLine(QStringLiteral("LayoutEngine: [") + app->appName +
                    QStringLiteral("] No AX windows accessible - skipping"));
            continue;
        }
        // Counts only windows kept in this pass. For an application list of [too-small, A, B], A
        // gets 0 and B gets 1, whereas the minimised and fallback passes would give positions 1
        // and 2.
        qint64 windowIndex = 0;
        for (WindowId window : *appWindows.value) {
            const QRectF frame = readWindowFrame(window);
            // Minimised windows are left to the next pass, and windows listed as off-screen are
            // left to the other-space pass.
            if (tooSmall(frame) || readsMinimized(ws, window) || listedElsewhere.contains(window))
                continue;
            const std::optional<QString> title = readTitle(ws, window);
            // In these initialisers, the value after the display id is the per-application index,
            // the first flag marks a minimised window, and the following value is set only by the
            // other-space pass.
            const qint64 z = addWindow({{},
                                        app->bundleId,
                                        app->appName,
                                        title,
                                        frame,
                                        displayIdAmong(screens, frame),
                                        windowIndex,
                                        0,
                                        false,
                                        std::nullopt,
                                        std::nullopt},
                                       window);
            logLine(QStringLiteral("LayoutEngine: Captured - ") + app->appName +
                    QStringLiteral(" '") + titleText(title) + QStringLiteral("' at (") +
                    whole(frame.x()) + u',' + whole(frame.y()) + QStringLiteral(") ") +
                    whole(frame.width()) + u'x' + whole(frame.height()) +
                    QStringLiteral(" zIndex=") + QString::number(z));
            ++windowIndex;
        }
    }

    // Minimised pass: every regular application, windows counted by their place in its list.
    qint64 minimizedCount = 0;
    // Walks every capturable running application, not only those the window list showed. Minimised
    // windows of applications absent from the list are therefore captured too.
    for (const RunningApplication& app : ws.applications()) {
        if (!isCapturableApplication(app))
            continue;
        const WindowRead<std::vector<WindowId>> appWindows = ws.applicationWindows(app.pid);
        if (!appWindows.ok())
            continue;
        const QString appName = app.name.value_or(QStringLiteral("Unknown"));
        qint64 position = 0;
        for (WindowId window : *appWindows.value) {
            // The position advances before any filter runs, so the index is the window's place in
            // the application's own list.
            const qint64 windowIndex = position++;
            if (!readsMinimized(ws, window))
                continue;
            const std::optional<QString> title = readTitle(ws, window);
            const QRectF frame = readWindowFrame(window);
            // A window whose size could not be read has a 0x0 frame and is dropped here.
            if (tooSmall(frame))
                continue;
            addWindow({{},
                       *app.appId,
                       appName,
                       title,
                       frame,
                       displayIdAmong(screens, frame),
                       windowIndex,
                       0,
                       true,
                       std::nullopt,
                       std::nullopt},
                      window);
            ++minimizedCount;
            logLine(QStringLiteral("LayoutEngine: Captured MINIMIZED window - ") + appName +
                    QStringLiteral(" '") + titleText(title) + u'\'');
        }
    }

    // Other-space pass: off-screen list entries not already captured through their application.
    const std::vector<WindowInfo> capturedBefore = windows;
    std::vector<WindowInfo> otherSpace;
    for (const KeptWindow& entry : listed) {
        // Only off-screen entries that are not fully transparent are candidates.
        if (entry.isOnscreen || entry.alpha == 0.0)
            continue;
        std::vector<const WindowInfo*> existing;
        for (const WindowInfo& w : capturedBefore) {
            if (w.appBundleId == entry.bundleId)
                existing.push_back(&w);
        }
        std::vector<const WindowInfo*> found;
        for (const WindowInfo& w : otherSpace) {
            if (w.appBundleId == entry.bundleId)
                found.push_back(&w);
        }
        auto near = [&entry](const WindowInfo* w) {
            return nearlySameFrame(w->frame, entry.frame);
        };
        auto sameSizeMinimized = [&entry](const WindowInfo* w) {
            return w->isMinimized && nearlySameSize(w->frame, entry.frame);
        };
        // A candidate is skipped when it nearly matches a window of the same application from the
        // earlier passes or this pass. For example, an existing window at (100,100) sized 800x600
        // against an entry at (104,103) sized 805x600 gives a position difference of 7 and a size
        // difference of 5, so the entry is skipped. For minimised captures only the size is
        // compared.
        if (std::any_of(existing.begin(), existing.end(), near) ||
            std::any_of(found.begin(), found.end(), near) ||
            std::any_of(existing.begin(), existing.end(), sameSizeMinimized))
            continue;

        // The index continues after the application's windows already captured. For example, two
        // from earlier passes plus one found here gives 3.
        const qint64 windowIndex = static_cast<qint64>(existing.size() + found.size());
        addWindow({{},
                   entry.bundleId,
                   entry.appName,
                   entry.title,
                   entry.frame,
                   displayIdAmong(screens, entry.frame),
                   windowIndex,
                   0,
                   false,
                   true,
                   std::nullopt},
                  static_cast<WindowId>(entry.windowNumber));
        // Keeps a copy of the new window, so later entries of the same application are compared
        // and counted against it.
        otherSpace.push_back(windows.back());
        const QRectF& f = entry.frame;
        logLine(QStringLiteral("LayoutEngine: Captured OTHER-SPACE window - ") + entry.appName +
                QStringLiteral(" '") + titleText(entry.title) + QStringLiteral("' (CG window #") +
                QString::number(entry.windowNumber) + QStringLiteral(") at (") + whole(f.x()) +
                u',' + whole(f.y()) + QStringLiteral(") ") + whole(f.width()) + u'x' +
                whole(f.height()));
    }

    // Fallback pass: regular applications that have no captured window yet.
    QSet<QString> capturedApps;
    // Built after the other-space pass, so an application captured only as an other-space window
    // gets no fallback.
    for (const WindowInfo& w : windows)
        capturedApps.insert(w.appBundleId);
    qint64 fallbackCount = 0;
    for (const RunningApplication& app : ws.applications()) {
        // isCapturableApplication guarantees the identifier is present, so the dereference here
        // and below follows from that check.
        if (!isCapturableApplication(app) || capturedApps.contains(*app.appId))
            continue;
        const QString appName = app.name.value_or(QStringLiteral("Unknown"));
        const WindowRead<std::vector<WindowId>> appWindows = ws.applicationWindows(app.pid);
        // The log line carries the status code of the read's failure, whether the read failed or
        // returned an empty list.
        if (!appWindows.ok() || appWindows.value->empty()) {
            logLine(QStringLiteral("LayoutEngine: AX fallback - ") + appName +
                    QStringLiteral(" (") + *app.appId +
                    QStringLiteral(") no accessible windows (AX result: ") +
                    QString::number(windowStatusCode(appWindows.failure)) + u')');
            continue;
        }
        qint64 position = 0;
        for (WindowId window : *appWindows.value) {
            const qint64 windowIndex = position++;
            const QRectF frame = readWindowFrame(window);
            if (tooSmall(frame))
                continue;
            // Unlike the earlier passes, the fallback captures minimised and non-minimised windows
            // alike and does not consult listedElsewhere.
            const bool minimized = readsMinimized(ws, window);
            const std::optional<QString> title = readTitle(ws, window);
            addWindow({{},
                       *app.appId,
                       appName,
                       title,
                       frame,
                       displayIdAmong(screens, frame),
                       windowIndex,
                       0,
                       minimized,
                       std::nullopt,
                       std::nullopt},
                      window);
            ++fallbackCount;
            logLine(QStringLiteral("LayoutEngine: AX fallback captured - ") + appName +
                    QStringLiteral(" '") + titleText(title) + QStringLiteral("' at (") +
                    whole(frame.x()) + QStringLiteral(", ") + whole(frame.y()) +
                    QStringLiteral(") minimized=") +
                    (minimized ? QStringLiteral("true") : QStringLiteral("false")));
        }
    }

    logLine(QStringLiteral("LayoutEngine: Captured %1 windows total (%2 minimized, %3 other-Space, "
                           "%4 from AX fallback)")
                .arg(windows.size())
                .arg(minimizedCount)
                .arg(otherSpace.size())
                .arg(fallbackCount));
    // If every pass found nothing, the capture fails with an error recorded, even when the window
    // list itself was read.
    if (windows.empty()) {
        setLastError(QStringLiteral("No windows to capture"));
        return std::nullopt;
    }
    // The monitor configuration comes from the same screen snapshot that assigned each window's
    // display.
    return Layout::make(name, icon, configurationOf(screens), std::move(windows), clock_);
}

quint32 LayoutEngine::displayIdForFrame(const QRectF& frame) {
    // Reads the screens afresh on every call. Use the overload below when one snapshot should
    // serve many frames.
    return displayIdAmong(connectedScreens(platform_.screens), frame);
}

quint32 LayoutEngine::displayIdForFrame(const QRectF& frame, const std::vector<Screen>& screens) {
    return displayIdAmong(screens, frame);
}

std::vector<Screen> LayoutEngine::currentScreens() {
    return connectedScreens(platform_.screens);
}

QRectF LayoutEngine::readWindowFrame(WindowId window) {
    WindowSystem& ws = *platform_.windows;
    const WindowRead<QPointF> position = ws.windowPosition(window);
    const WindowRead<QSizeF> size = ws.windowSize(window);
    // A failed position read gives the origin and a failed size read gives 0x0. A window whose
    // size was read but whose position was not keeps its size at (0,0).
    return QRectF(position.ok() ? *position.value : QPointF(), size.ok() ? *size.value : QSizeF());
}

MonitorConfiguration LayoutEngine::currentMonitorConfiguration() {
    // Reads the screens afresh, so the result can differ from the configuration stored in a layout
    // captured earlier.
    return configurationOf(connectedScreens(platform_.screens));
}

} // namespace tavorin
