// Applying layouts on the simulated desktop: order of placement and activation, the
// tolerance rule, minimised windows, retries, launching, and runs that overlap or lose
// windows while they wait.
#include "engine/LayoutEngine.h"
#include "platform/sim/SimDesktop.h"
#include "store/AppState.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tavorin;

namespace {

// Each id's last section ("P", "Q", "R") becomes the application name that saved() and the
// engine's log lines use.
const QString appP = QStringLiteral("org.example.P");
const QString appQ = QStringLiteral("org.example.Q");
const QString appR = QStringLiteral("org.example.R");

// Builds one saved window. In placesApplicationsBackToFront, zIndex 0 is the front-most window,
// and higher values lie further back. windowIndex defaults to 0, and minimized to false.
WindowInfo saved(const QString& bundleId, const QString& title, QRectF frame, qint64 zIndex,
                 bool minimized = false, qint64 windowIndex = 0) {
    WindowInfo info;
    info.id = QUuid::createUuid();
    info.appBundleId = bundleId;
    info.appName = bundleId.section(u'.', -1); // "P", "Q", "R"
    info.windowTitle = title;
    info.frame = frame;
    info.windowIndex = windowIndex;
    info.zIndex = zIndex;
    info.isMinimized = minimized;
    return info;
}

// Each call gets a new uuid, so two layouts with the same name are still different layouts.
Layout layoutOf(std::vector<WindowInfo> windows, const QString& name = QStringLiteral("Work")) {
    Layout layout;
    layout.id = QUuid::createUuid();
    layout.name = name;
    layout.windows = std::move(windows);
    return layout;
}

// Keeps only the lines that begin with prefix. events() adds a trailing space to the kind, so
// "frame" does not also match longer words.
QStringList withPrefix(const QStringList& lines, const QString& prefix) {
    QStringList kept;
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            kept << line;
    }
    return kept;
}

// One simulated desktop and an engine over it, with the fixed waits shortened.
struct Bench {
    SimDesktop desktop;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    // The simulated desktop fills all four platform slots, so it answers every call the engine
    // makes. With nullptr as the store, no run is recorded anywhere.
    LayoutEngine engine{Platform{&desktop, &desktop, &desktop, &desktop}, nullptr, clock};
    LogCapture log;

    // A scale of 0.01 makes a 1 s wait take about 10 ms. fixedWaitSeconds() still reports the
    // unscaled seconds, such as 0.3 after unhiding.
    Bench() { engine.setWaitScale(0.01); }

    // Registers a running application and returns its pid; the name is the id's last section.
    qint32 app(const QString& bundleId) {
        return desktop.addApplication({.bundleId = bundleId, .name = bundleId.section(u'.', -1)});
    }
    WindowId window(qint32 pid, const QString& title, QRectF frame, bool minimized = false) {
        return desktop.addWindow(
            {.pid = pid, .title = title, .frame = frame, .minimized = minimized});
    }
    // Runs the layout to completion on the event loop and returns the counts the engine filled in.
    ApplySummary apply(const Layout& layout, bool launchApps = true) {
        ApplySummary summary;
        QCoro::waitFor(engine.applyLayout(layout, launchApps, &summary));
        return summary;
    }
    // Events of one kind, such as "frame 7 100,50 640x480".
    QStringList events(const QString& kind) const {
        return withPrefix(desktop.eventTexts(), kind + u' ');
    }
    // Dereferences the window, so use it only for windows that still exist at the end of the run.
    QRectF frameOf(WindowId id) { return desktop.window(id)->frame; }
};

const QRectF target(100, 50, 640, 480);
// Differs from target by far more than the tolerance in every coordinate, so a window here always
// needs moving.
const QRectF elsewhere(900, 700, 500, 400);

} // namespace

class LayoutApplicationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The full log of a minimal run fixes each line's wording. Delta is current minus target: x
    // 900-100=800, y 700-50=650, w 500-640=-140, h 400-480=-80.
    void oneWindowRunLogsEveryStepExactly() {
        Bench b;
        const qint32 p = b.app(appP);
        const WindowId w = b.window(p, "Main", elsewhere);
        b.apply(layoutOf({saved(appP, "Main", target, 0)}, "Desk"));

        const QString e = QStringLiteral("LayoutEngine: ");
        QCOMPARE(b.log.lines(),
                 (QStringList{e + "========== APPLYING LAYOUT 'Desk' ==========",
                              e + "Layout has 1 windows across 1 apps (0 excluded)",
                              e + "App 'P' is already running", e + "Unhiding all apps...",
                              e + "Positioning windows sequentially by app...",
                              e + "[P] Matched 'Main' by exact title at index 0",
                              e + "[P] 'Main' needs repositioning",
                              e + "  Current: (900,700) 500x400", e + "  Target:  (100,50) 640x480",
                              e + "  Delta:   x=800 y=650 w=-140 h=-80",
                              e + "Activated P for z-order", e + "Final raise of frontmost app 'P'",
                              e + "========== FINISHED APPLYING LAYOUT 'Desk' =========="}));
        QCOMPARE(b.frameOf(w), target);
        // The order is: unhide the application, write the frame, raise the window, activate for
        // z-order, then activate again for the final raise.
        QCOMPARE(
            b.desktop.eventTexts(),
            (QStringList{QStringLiteral("unhide %1").arg(p),
                         QStringLiteral("frame %1 100,50 640x480").arg(w),
                         QStringLiteral("raise %1").arg(w), QStringLiteral("activate %1").arg(p),
                         QStringLiteral("activate %1").arg(p)}));
        QCOMPARE(b.engine.fixedWaitSeconds(), 0.3 + 0.1); // after unhiding, after activating
    }

    // R's only window is minimised, so R is framed first and never activated. Q (zIndex 2) is
    // next, and P (zIndex 0) is last. P is activated twice: once for z-order and once for the
    // final raise.
    void placesApplicationsBackToFront() {
        // P holds the front-most window, Q the next visible one, R only minimised windows.
        Bench b;
        const qint32 p = b.app(appP);
        const qint32 q = b.app(appQ);
        const qint32 r = b.app(appR);
        const WindowId pw = b.window(p, "p", elsewhere);
        const WindowId qw = b.window(q, "q", elsewhere);
        const WindowId rw = b.window(r, "r", elsewhere);
        b.apply(layoutOf({saved(appP, "p", target, 0), saved(appQ, "q", target, 2),
                          saved(appR, "r", target, 1, true)}));

        QCOMPARE(b.events("frame"),
                 (QStringList{QStringLiteral("frame %1 100,50 640x480").arg(rw),
                              QStringLiteral("frame %1 100,50 640x480").arg(qw),
                              QStringLiteral("frame %1 100,50 640x480").arg(pw)}));
        QCOMPARE(b.events("activate"), (QStringList{QStringLiteral("activate %1").arg(q),
                                                    QStringLiteral("activate %1").arg(p),
                                                    QStringLiteral("activate %1").arg(p)}));
        QVERIFY(b.desktop.window(rw)->minimized);
        // After the run, P's window is at the top of the stacking order.
        QCOMPARE(b.desktop.stacking().front(), pw);
        QVERIFY(b.log.contains("LayoutEngine: Final raise of frontmost app 'P'"));
    }

    // A window counts as already correct when each of x, y, width and height is within 5.0 of the
    // target. In the first row, adjusted(5,-5,10,0) gives 105,45 with size 645x485, exactly 5 off
    // in every coordinate. In the second, adjusted(-0.5,4.9,0,0) gives 99.5,54.9 with size
    // 640.5x475.1; it is within tolerance and logged truncated as 99,54 640x475.
    void toleranceRule_data() {
        QTest::addColumn<QRectF>("live");
        QTest::addColumn<bool>("rewritten");
        QTest::addColumn<QString>("correctLine");
        const QString p = QStringLiteral("LayoutEngine: [P] Already correct at (");
        QTest::newRow("5.0 off everywhere")
            << target.adjusted(5, -5, 10, 0) << false << p + "105,45 645x485) - skipping";
        QTest::newRow("fractions print truncated")
            << target.adjusted(-0.5, 4.9, 0, 0) << false << p + "99,54 640x475) - skipping";
        // Being 5.5 off in a single coordinate is enough to write the frame again.
        QTest::newRow("x 5.5") << target.translated(5.5, 0) << true << QString();
        QTest::newRow("y -5.5") << target.translated(0, -5.5) << true << QString();
        QTest::newRow("width 5.5") << target.adjusted(0, 0, 5.5, 0) << true << QString();
        QTest::newRow("height -5.5") << target.adjusted(0, 0, 0, -5.5) << true << QString();
    }
    void toleranceRule() {
        QFETCH(QRectF, live);
        QFETCH(bool, rewritten);
        QFETCH(QString, correctLine);
        Bench b;
        const WindowId w = b.window(b.app(appP), "Main", live);
        const ApplySummary summary = b.apply(layoutOf({saved(appP, "Main", target, 0)}));

        // A rewrite shows as exactly one frame event followed by one raise. A window already
        // correct gets neither and is counted apart.
        QCOMPARE(b.events("frame").size(), rewritten ? 1 : 0);
        QCOMPARE(b.events("raise").size(), rewritten ? 1 : 0);
        QCOMPARE(b.frameOf(w), rewritten ? target : live);
        QCOMPARE(b.log.contains(correctLine), !rewritten);
        QCOMPARE(summary.placed, rewritten ? 1 : 0);
        QCOMPARE(summary.alreadyCorrect, rewritten ? 0 : 1);
    }

    void minimisedStates_data() {
        QTest::addColumn<bool>("savedMinimized");
        QTest::addColumn<bool>("liveMinimized");
        QTest::addColumn<QRectF>("live");
        QTest::addColumn<QStringList>("windowEvents"); // %1 is the window
        // Nominal seconds waited after a minimised window is restored; it is 0.3 whenever the
        // saved window is visible and the live one is not.
        QTest::addColumn<double>("restoreWait");
        QTest::newRow("saved minimised, live visible")
            << true << false << elsewhere
            << QStringList{"frame %1 100,50 640x480", "minimize %1 true"} << 0.0;
        QTest::newRow("saved minimised, already minimised: frame not even checked")
            << true << true << elsewhere << QStringList{} << 0.0;
        // The window is restored before its frame is written, because a minimised window is moved
        // only after it is shown.
        QTest::newRow("saved visible, live minimised: restored, then moved and raised")
            << false << true << elsewhere
            << QStringList{"minimize %1 false", "frame %1 100,50 640x480", "raise %1"} << 0.3;
        // Restoring happens even when the minimised window is already on target; the frame is
        // still written and the window raised.
        QTest::newRow("saved visible, live minimised in place: still restored")
            << false << true << target
            << QStringList{"minimize %1 false", "frame %1 100,50 640x480", "raise %1"} << 0.3;
    }
    void minimisedStates() {
        QFETCH(bool, savedMinimized);
        QFETCH(bool, liveMinimized);
        QFETCH(QRectF, live);
        QFETCH(QStringList, windowEvents);
        QFETCH(double, restoreWait);
        Bench b;
        const qint32 p = b.app(appP);
        const WindowId w = b.window(p, "Main", live, liveMinimized);
        b.apply(layoutOf({saved(appP, "Main", target, 0, savedMinimized)}));

        QStringList expected;
        for (const QString& e : windowEvents)
            expected << e.arg(w);
        QStringList actual = b.desktop.eventTexts();
        // Only the window's own events are compared; unhide and activate belong to the
        // application.
        actual.removeIf(
            [](const QString& e) { return e.startsWith("unhide ") || e.startsWith("activate "); });
        QCOMPARE(actual, expected);
        QCOMPARE(b.desktop.window(w)->minimized, savedMinimized);
        QCOMPARE(b.log.contains("LayoutEngine: [P] Already minimized - skipping"),
                 savedMinimized && liveMinimized);
        // An application with only minimised windows is neither activated nor raised last.
        QCOMPARE(b.events("activate").size(), savedMinimized ? 0 : 2);
        // A z-order activation costs 0.1 s. The final raise adds nothing, so two activate events
        // still sum to only 0.1.
        const double activationWait = savedMinimized ? 0.0 : 0.1;
        QCOMPARE(b.engine.fixedWaitSeconds(), 0.3 + activationWait + restoreWait);
    }

    void emptyAndFullyExcludedLayoutsStillFinish_data() {
        QTest::addColumn<bool>("excludeAll");
        QTest::newRow("no windows") << false;
        QTest::newRow("every window excluded") << true;
    }
    void emptyAndFullyExcludedLayoutsStillFinish() {
        QFETCH(bool, excludeAll);
        Bench b;
        Layout layout = layoutOf({}, "Empty");
        if (excludeAll) {
            layout.windows = {saved(appP, "p", target, 0), saved(appQ, "q", target, 1)};
            layout.excludedAppBundleIds = QSet<QString>{appP, appQ};
        }
        // An empty layout and one whose every window is excluded still print the start and finish
        // lines. The excluded case adds one line saying nothing is left to place.
        b.apply(layout);
        const QString e = QStringLiteral("LayoutEngine: ");
        QStringList expected{e + "========== APPLYING LAYOUT 'Empty' ==========",
                             excludeAll ? e + "Layout has 2 windows across 2 apps (2 excluded)"
                                        : e + "Layout has 0 windows across 0 apps (0 excluded)"};
        // Said plainly when the layout has windows and every one is left out.
        if (excludeAll)
            expected << e + "Nothing to place - every window of 'Empty' is excluded";
        QCOMPARE(b.log.lines(),
                 expected +
                     (QStringList{e + "Unhiding all apps...",
                                  e + "Positioning windows sequentially by app...",
                                  e + "========== FINISHED APPLYING LAYOUT 'Empty' =========="}));
        // Only the 0.3 s after unhiding is counted; no application is activated.
        QCOMPARE(b.engine.fixedWaitSeconds(), 0.3);
        // No unhide event is seen either, since no application is involved.
        QVERIFY(b.desktop.events().empty()); // nothing launched either
    }

    void realWaitsAreTheDefault() {
        Bench b;
        // Scale 1.0 brings back real waits. An empty layout then waits only the 0.3 s after
        // unhiding.
        b.engine.setWaitScale(1.0);
        QElapsedTimer timer;
        timer.start();
        b.apply(layoutOf({}));
        // The 0.3 s after unhiding: a suspension may end late on a busy machine, not early.
        QVERIFY2(timer.elapsed() >= 290, qPrintable(QString::number(timer.elapsed())));
    }

    // Q is running and R is installed but not running. Excluding both must leave Q's window where
    // it is and must not launch R.
    void excludedApplicationsAreLeftAlone() {
        Bench b;
        const qint32 p = b.app(appP);
        const qint32 q = b.app(appQ);
        const WindowId pw = b.window(p, "p", elsewhere);
        const WindowId qw = b.window(q, "q", elsewhere);
        b.desktop.installApplication({.bundleId = appR, .location = "/apps/R", .name = "R"});
        Layout layout = layoutOf({saved(appP, "p", target, 0), saved(appQ, "q", target, 1),
                                  saved(appR, "r", target, 2)});
        layout.excludedAppBundleIds = QSet<QString>{appQ, appR};
        b.apply(layout);

        QVERIFY(b.log.contains("LayoutEngine: Layout has 3 windows across 3 apps (2 excluded)"));
        QCOMPARE(b.frameOf(pw), target);
        QCOMPARE(b.frameOf(qw), elsewhere);
        // No event mentions Q's pid, so Q was neither unhidden nor activated.
        QCOMPARE(b.desktop.eventTexts().filter(QString::number(q)), QStringList{});
        QCOMPARE(b.events("launch"), QStringList{});
    }

    // With every saved window minimised, no application is activated and nothing is raised, not
    // even for the final raise.
    void allMinimisedLayoutHasNoFinalRaise() {
        Bench b;
        const qint32 p = b.app(appP);
        b.window(p, "a", elsewhere);
        b.window(p, "b", elsewhere);
        b.apply(layoutOf({saved(appP, "a", target, 0, true), saved(appP, "b", target, 1, true)}));
        QCOMPARE(b.events("activate"), QStringList{});
        QCOMPARE(b.events("raise"), QStringList{});
        QVERIFY(!b.log.containsPrefix("LayoutEngine: Final raise"));
    }

    // P runs without any windows. It is activated once to let windows appear; when none do, it is
    // skipped and both saved windows go to the retry pass. The waits are 0.3 after unhiding, 0.5
    // after the single activation and 1.0 before the retry. There is no 0.1 z-order wait, since
    // nothing was placed.
    void applicationWithoutWindowsIsActivatedOnceThenRetried() {
        Bench b;
        const qint32 p = b.app(appP);
        b.apply(layoutOf({saved(appP, "a", target, 0), saved(appP, "b", target, 1)}));
        const QString e = QStringLiteral("LayoutEngine: ");
        const QStringList lines = b.log.lines();
        // Compares only what follows the positioning line, so the opening lines need not be
        // repeated.
        const int from = lines.indexOf(e + "Positioning windows sequentially by app...");
        QCOMPARE(lines.mid(from + 1),
                 (QStringList{e + "[P] AX windows not accessible, activating once...",
                              e + "[P] No AX windows available, skipping",
                              e + "2 window(s) need retry, waiting 1s...",
                              e + "Final raise of frontmost app 'P'",
                              e + "========== FINISHED APPLYING LAYOUT 'Work' =========="}));
        QCOMPARE(b.events("activate"), (QStringList{QStringLiteral("activate %1").arg(p),
                                                    QStringLiteral("activate %1").arg(p)}));
        QCOMPARE(b.engine.fixedWaitSeconds(), 0.3 + 0.5 + 1.0);
    }

    void unreadableWindowListsMoveNothing() {
        // Without the permission to read windows, every application is activated once and
        // skipped; the final raise still happens.
        Bench b;
        const qint32 p = b.app(appP);
        const WindowId w = b.window(p, "p", elsewhere);
        // The window list of the running application fails as unreadable, so the engine sees the
        // window as not found rather than misplaced.
        b.desktop.simApplication(p)->windowsFailure = WindowFailure::Unreadable;
        const ApplySummary summary = b.apply(layoutOf({saved(appP, "p", target, 0)}));
        QCOMPARE(b.frameOf(w), elsewhere);
        QCOMPARE(b.events("activate").size(), 2);
        QCOMPARE(summary.notFound, 1);
        QVERIFY(b.log.contains("LayoutEngine: Final raise of frontmost app 'P'"));
    }

    void retryPlacesWindowsThatAppearedMeanwhile() {
        Bench b;
        const qint32 p = b.app(appP);
        // Stays 0 until the window is created, which proves the retry hook fired.
        WindowId late = 0;
        // The window opens while the run waits before its retry pass.
        const OnLogLine openLate([&](const QString& line) {
            // The window is created from a zero-delay timer. That timer fires on the event loop
            // during the run's 1 s wait, so the window exists when the retry pass reads the list
            // again.
            if (line.endsWith("need retry, waiting 1s..."))
                QTimer::singleShot(0, [&] { late = b.window(p, "late", elsewhere); });
        });
        const ApplySummary summary = b.apply(layoutOf({saved(appP, "late", target, 0)}));
        QVERIFY(late != 0);
        QCOMPARE(b.frameOf(late), target);
        QVERIFY(b.log.contains("LayoutEngine: Retry succeeded for P"));
        QCOMPARE(summary.placed, 1);
        QCOMPARE(summary.notFound, 0);
    }

    // P has one window, titled A. Saved window B (index 5) finds no match in the first pass. The
    // retry may then take the same window, already placed for A, and move it to B's frame, so it
    // ends at second and both placements count.
    void retryMayReuseAWindowPlacedInTheFirstPass() {
        Bench b;
        const qint32 p = b.app(appP);
        const WindowId only = b.window(p, "A", elsewhere);
        const QRectF second = target.translated(40, 40);
        const ApplySummary summary =
            b.apply(layoutOf({saved(appP, "A", target, 0), saved(appP, "B", second, 1, false, 5)}));
        QVERIFY(b.log.contains("LayoutEngine: [P] No match for 'B' (index 5) - skipping"));
        QVERIFY(b.log.contains("LayoutEngine: Retry succeeded for P"));
        QCOMPARE(b.frameOf(only), second);
        QCOMPARE(summary.placed, 2);
    }

    // The rows cover three cases: installed and launched, not installed, and installed but
    // refusing to launch. Only the first leads to a wait for a window.
    void launchesMissingApplications_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("launchError");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<bool>("placed");
        const QString e = QStringLiteral("LayoutEngine: ");
        QTest::newRow("installed")
            << true << QString()
            << QStringList{e + "App 'P' is NOT running - will launch", e + "Launching 1 apps...",
                           e + "Successfully launched org.example.P",
                           e + "Waiting for P to create window (timeout: 10s)..."}
            << true;
        // What could not be launched has nothing to wait for.
        QTest::newRow("not installed")
            << false << QString()
            << QStringList{e + "App 'P' is NOT running - will launch",
                           e + "Launching 1 apps...",
                           e + "Could not find app URL for org.example.P",
                           e + "P was not launched - not waiting for its window",
                           e + "Unhiding all apps...",
                           e + "Positioning windows sequentially by app...",
                           e + "App not running: org.example.P",
                           e + "1 window(s) need retry, waiting 1s..."}
            << false;
        // An installed application whose launch reports an error is treated like one that cannot
        // be found: no wait, and nothing is placed.
        QTest::newRow("launch fails")
            << true << QStringLiteral("permission denied")
            << QStringList{e + "Failed to launch org.example.P - permission denied",
                           e + "P was not launched - not waiting for its window",
                           e + "Unhiding all apps..."}
            << false;
    }
    void launchesMissingApplications() {
        QFETCH(bool, installed);
        QFETCH(QString, launchError);
        QFETCH(QStringList, expectedLines);
        QFETCH(bool, placed);
        Bench b;
        if (installed) {
            SimInstalledApp app{.bundleId = appP, .location = "/apps/P", .name = "P"};
            app.windows = {SimWindow{.title = QStringLiteral("Main"), .frame = elsewhere}};
            app.windowsAfterPolls = 2; // shows its window only on the third look
            if (!launchError.isEmpty())
                app.launchError = launchError;
            b.desktop.installApplication(app);
        }
        b.apply(layoutOf({saved(appP, "Main", target, 0)}));

        // Checks the expected lines as an ordered subsequence. Each must come after the previous
        // match, and other lines may fall between them.
        int from = 0;
        for (const QString& line : expectedLines) {
            const int at = b.log.indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable("missing or out of order: " + line));
            from = at + 1;
        }
        const auto pid = b.desktop.pidOf(appP);
        QCOMPARE(pid.has_value(), placed);
        QCOMPARE(b.log.containsPrefix("LayoutEngine: Waiting for P"), placed);
        if (placed) {
            QVERIFY(b.log.containsPrefix("LayoutEngine: P has 1 window(s) after "));
            // The launched application's first window, which appeared only on the third look, was
            // moved to target.
            QCOMPARE(b.frameOf(b.desktop.applicationWindows(*pid).value->front()), target);
            QCOMPARE(b.events("launch"), QStringList{"launch /apps/P"});
        }
        QVERIFY(
            b.log.contains("LayoutEngine: ========== FINISHED APPLYING LAYOUT 'Work' =========="));
    }

    // Where the desktop reports new windows, a launched application's window is taken as it
    // opens rather than at the next look. With real waits the fallback poll comes 0.5 s
    // after the first look; the window opens about 0.1 s after it.
    void launchedWindowIsTakenAsTheDesktopReportsIt() {
        Bench b;
        b.engine.setWaitScale(1.0);
        b.desktop.setReportsWindowChanges(true);
        SimInstalledApp app{.bundleId = appP, .location = "/apps/P", .name = "P"};
        app.windows = {SimWindow{.title = QStringLiteral("Main"), .frame = elsewhere}};
        app.windowsAfterMs = 1100; // the engine first looks 1 s after the launch
        b.desktop.installApplication(app);
        b.apply(layoutOf({saved(appP, "Main", target, 0)}));

        // The line ends with the time taken, such as "0.1s". It is counted from the first look, so
        // about 0.1 is expected. A value of 0.45 or more would mean the 0.5 s fallback poll found
        // the window, not the report.
        const QStringList found = b.log.lines().filter("LayoutEngine: P has 1 window(s) after ");
        QCOMPARE(found.size(), 1);
        const double seconds = found[0].section(u' ', -1).chopped(1).toDouble();
        QVERIFY2(seconds > 0 && seconds < 0.45, qPrintable(found[0]));
        QCOMPARE(b.frameOf(b.desktop.applicationWindows(*b.desktop.pidOf(appP)).value->front()),
                 target);
    }

    // With launchApps false, an installed application that is not running is only logged as not
    // running.
    void launchingCanBeTurnedOff() {
        Bench b;
        b.desktop.installApplication({.bundleId = appP, .location = "/apps/P", .name = "P"});
        b.apply(layoutOf({saved(appP, "Main", target, 0)}), false);
        QCOMPARE(b.events("launch"), QStringList{});
        QVERIFY(!b.log.containsPrefix("LayoutEngine: Launching"));
        QVERIFY(b.log.contains("LayoutEngine: App not running: org.example.P"));
    }

    // At exit the engine ends while a run waits: the run must never go on into it.
    void aRunWhoseEngineEndedDoesNotGoOn() {
        SimDesktop desktop; // outlives the engine, as the desktop outlives a process
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        LogCapture log;
        const qint32 pid = desktop.addApplication({.bundleId = appP, .name = "P"});
        desktop.addWindow({.pid = pid, .title = "Main", .frame = elsewhere});
        // The engine is held in a unique_ptr so it can be destroyed while its run is suspended.
        auto engine = std::make_unique<LayoutEngine>(
            Platform{&desktop, &desktop, &desktop, &desktop}, nullptr, clock);
        engine->setWaitScale(0.01);
        // The task is kept so it is not dropped, but it is never awaited once the engine is gone.
        QCoro::Task<> run = engine->applyLayout(layoutOf({saved(appP, "Main", target, 0)}), true);
        // Spins the event loop until the run has started, so the engine ends mid-run rather than
        // before it.
        QTRY_VERIFY(engine->isApplyingLayout());
        const qsizetype linesWhenEnded = log.lines().size();
        // Destroys the engine while the run waits; any log line after this point would show the
        // run went on.
        engine.reset();
        // Longer than every wait the run had left.
        QTest::qWait(300);
        QCOMPARE(log.lines().mid(linesWhenEnded), QStringList());
    }

    // A zero-interval timer fires on every pass of the event loop. Seeing the engine busy from
    // inside it proves the run yields to the loop rather than blocking.
    void eventLoopRunsDuringARun() {
        Bench b;
        b.window(b.app(appP), "Main", elsewhere);
        QSignalSpy started(&b.engine, &LayoutEngine::isApplyingLayoutChanged);
        bool timerSawRun = false;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (b.engine.isApplyingLayout())
                timerSawRun = true;
        });
        timer.start();
        b.apply(layoutOf({saved(appP, "Main", target, 0)}));
        QVERIFY(timerSawRun);
        QVERIFY(!b.engine.isApplyingLayout());
        QVERIFY(!b.engine.applyingLayoutName());
        // The busy flag changes exactly twice, to true and then back to false.
        QCOMPARE(started.count(), 2);
    }

    void flagsFollowTheRun() {
        Bench b;
        b.window(b.app(appP), "Main", elsewhere);
        std::optional<QString> nameDuringRun;
        // The name is read from a zero-delay timer posted when the flag turns true, so it is read
        // while the run is in progress and not inside the signal.
        QObject::connect(&b.engine, &LayoutEngine::isApplyingLayoutChanged, [&] {
            if (b.engine.isApplyingLayout())
                QTimer::singleShot(0, [&] { nameDuringRun = b.engine.applyingLayoutName(); });
        });
        b.apply(layoutOf({saved(appP, "Main", target, 0)}, "Evening"));
        QCOMPARE(nameDuringRun, std::optional<QString>("Evening"));
        QVERIFY(!b.engine.lastError());
    }

    // Runs go one after another in the order asked for, whatever waits the first makes (here
    // for an application that shows its window late): the layout asked for last decides where
    // windows end, and "applying" holds until the last run has ended.
    void runsFollowTheOrderAskedFor() {
        Bench b;
        SimInstalledApp slow{.bundleId = appQ, .location = "/apps/Q", .name = "Q"};
        slow.windows = {SimWindow{.title = QStringLiteral("Slow"), .frame = elsewhere}};
        slow.windowsAfterPolls = 3; // the launch takes a while
        b.desktop.installApplication(slow);
        const qint32 p = b.app(appP);
        const WindowId w = b.window(p, "Main", elsewhere);
        const QRectF other = target.translated(300, 0);
        QList<bool> applyingSeen;
        QObject::connect(&b.engine, &LayoutEngine::isApplyingLayoutChanged,
                         [&] { applyingSeen << b.engine.isApplyingLayout(); });
        // Q is not running, so "One" launches it and waits several looks for its window. "Two" is
        // asked for at once, while "One" is still going.
        QCoro::Task<> first = b.engine.applyLayout(
            layoutOf({saved(appQ, "Slow", target, 0), saved(appP, "Main", target, 1)}, "One"),
            true);
        QCoro::Task<> second =
            b.engine.applyLayout(layoutOf({saved(appP, "Main", other, 0)}, "Two"), true);
        // Waiting for "Two" first: once it ends, the flag is already false, so it dropped only
        // after the last queued run.
        QCoro::waitFor(second);
        QVERIFY(b.engine.isApplyingLayout() == false);
        QCoro::waitFor(first);
        // The flag turns true once and false once across both runs; it does not flicker between
        // them.
        QCOMPARE(applyingSeen, (QList<bool>{true, false}));
        const QString e = QStringLiteral("LayoutEngine: ");
        const qsizetype endOne =
            b.log.indexOf(e + "========== FINISHED APPLYING LAYOUT 'One' ==========");
        const qsizetype startTwo = b.log.indexOf(e + "========== APPLYING LAYOUT 'Two' ==========");
        QVERIFY(endOne >= 0 && startTwo > endOne);
        // "Two" ran last, so its frame wins over the one "One" set.
        QCOMPARE(b.frameOf(w), other);
    }

    // A layout asked for again while it is queued or running is not run a second time.
    void sameLayoutAskedAgainIsNotQueuedTwice() {
        Bench b;
        b.window(b.app(appP), "Main", elsewhere);
        const Layout one = layoutOf({saved(appP, "Main", target, 0)}, "One");
        const Layout two = layoutOf({saved(appP, "Main", target.translated(10, 0), 0)}, "Two");
        // "One" starts running and "Two" is queued. The next call repeats the queued "Two" and the
        // one after repeats the running "One"; neither adds a run. The final "Two" call joins the
        // queued run and receives that run's counts.
        QCoro::Task<> a = b.engine.applyLayout(one, true);
        QCoro::Task<> c = b.engine.applyLayout(two, true);
        QCoro::Task<> d = b.engine.applyLayout(two, true); // queued already
        QCoro::Task<> f = b.engine.applyLayout(one, true); // running already
        ApplySummary joined;
        QCoro::waitFor(b.engine.applyLayout(two, true, &joined));
        QCoro::waitFor(a);
        QCoro::waitFor(c);
        QCoro::waitFor(d);
        QCoro::waitFor(f);
        QCOMPARE(b.log.count("LayoutEngine: ========== APPLYING LAYOUT 'One' =========="), 1);
        QCOMPARE(b.log.count("LayoutEngine: ========== APPLYING LAYOUT 'Two' =========="), 1);
        QCOMPARE(joined.placed, 1); // the counts of the run it joined
        QVERIFY(!b.engine.isApplyingLayout());
    }

    void windowVanishingMidRun_data() {
        QTest::addColumn<int>("readsBeforeVanishing");
        // Rows 0 to 5 make the window vanish after each number of reads, so every point at which
        // the engine reads it is covered.
        for (int reads : {0, 1, 2, 3, 4, 5})
            QTest::addRow("after %d reads", reads) << reads;
    }
    void windowVanishingMidRun() {
        QFETCH(int, readsBeforeVanishing);
        Bench b;
        const qint32 p = b.app(appP);
        const WindowId gone = b.window(p, "gone", elsewhere);
        const WindowId kept = b.window(p, "kept", elsewhere);
        b.desktop.vanishOnRead(gone, readsBeforeVanishing);
        b.apply(layoutOf({saved(appP, "gone", target, 0), saved(appP, "kept", target, 1)}));
        QVERIFY(
            b.log.contains("LayoutEngine: ========== FINISHED APPLYING LAYOUT 'Work' =========="));
        // The vanished window is absent at the end, and the run still places the other window.
        QVERIFY(!b.desktop.window(gone));
        QCOMPARE(b.frameOf(kept), target);
    }

    // The moves of an application's windows go out together and only then is each window
    // raised, in order; one already in place is neither moved nor raised. A window that
    // closes between its move and the read back is reported; the others still count.
    void applicationsWindowsAreMovedTogether() {
        Bench b;
        const qint32 p = b.app(appP);
        const WindowId a = b.window(p, "A", elsewhere);
        const WindowId inPlace = b.window(p, "B", target.translated(0, 500));
        const WindowId gone = b.window(p, "C", elsewhere);
        const WindowId d = b.window(p, "D", elsewhere);
        b.desktop.vanishOnRead(gone, 3); // read for the check, then gone after its move
        const ApplySummary summary = b.apply(layoutOf({
            saved(appP, "A", target, 0, false, 0),
            saved(appP, "B", target.translated(0, 500), 1, false, 1),
            saved(appP, "C", target.translated(700, 0), 2, false, 2),
            saved(appP, "D", target.translated(0, 300), 3, false, 3),
        }));
        QStringList made;
        for (const QString& event : b.desktop.eventTexts()) {
            if (event.startsWith("frame ") || event.startsWith("raise "))
                made << event;
        }
        // All three frame writes go out before any raise, and the raises come in the same order.
        // C's target is translated 700 right to 800,50, and D's 300 down to 100,350.
        QCOMPARE(made, (QStringList{QString("frame %1 100,50 640x480").arg(a),
                                    QString("frame %1 800,50 640x480").arg(gone),
                                    QString("frame %1 100,350 640x480").arg(d),
                                    QString("raise %1").arg(a), QString("raise %1").arg(gone),
                                    QString("raise %1").arg(d)}));
        // B already matches its saved frame exactly, so no frame event is ever sent for it.
        QVERIFY(!b.events("frame").join(' ').contains(QString("frame %1 ").arg(inPlace)));
        // A and D count as placed and B as already correct. C was written but gone when read back,
        // so it is only reported.
        QCOMPARE(summary.placed, 2);
        QCOMPARE(summary.alreadyCorrect, 1);
        QCOMPARE(summary.notPlacedReasons,
                 QStringList{"'C' of P could not be read back (the window is gone)"});
        QCOMPARE(b.frameOf(d), target.translated(0, 300));
    }

    // The manager's answers to an application's moves are awaited during its activation's
    // own wait, not before it; where frames wait for their desktop, every window is placed
    // and raised before the application is.
    void answersAreAwaitedDuringTheActivationWait_data() {
        QTest::addColumn<bool>("framesWait");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("answers during the wait")
            << false << QStringList{"frame W 100,50 640x480", "activate P", "raise W"};
        QTest::newRow("frames wait for their desktop")
            << true << QStringList{"frame W 100,50 640x480", "raise W", "activate P"};
    }
    void answersAreAwaitedDuringTheActivationWait() {
        QFETCH(bool, framesWait);
        QFETCH(QStringList, order);
        Bench b;
        b.desktop.setFramesWaitForShownDesktop(framesWait);
        // Each frame answer arrives 20 ms late, so the order in which it is awaited shows up in
        // the event list.
        b.desktop.setFrameAnswerDelay(std::chrono::milliseconds(20));
        const qint32 p = b.app(appP);
        const WindowId w = b.window(p, "Main", elsewhere);
        const ApplySummary summary = b.apply(layoutOf({saved(appP, "Main", target, 0)}));

        QStringList actual = b.desktop.eventTexts();
        actual.removeIf([](const QString& e) { return e.startsWith("unhide "); });
        // Drops the last event, which is the activation for the final raise.
        actual.removeLast(); // the final raise of the front-most application
        QStringList expected;
        // Replaces W with the window id and " P" with the pid. The leading space keeps the P from
        // matching anything else.
        for (QString e : order)
            expected << e.replace("W", QString::number(w)).replace(" P", ' ' + QString::number(p));
        QCOMPARE(actual, expected);
        QCOMPARE(summary.placed, 1);
        QCOMPARE(b.frameOf(w), target);
    }

    void windowClosedDuringAWait() {
        Bench b;
        const qint32 p = b.app(appP);
        // The live window is minimised and the saved one visible, so the run restores it and waits
        // before moving it.
        const WindowId w = b.window(p, "Main", elsewhere, true);
        // Closes while the run waits for the restored window.
        const OnLogLine closeWindow([&](const QString& line) {
            // The window is closed from a timer that fires during that wait; the run must still
            // reach its finish line.
            if (line.endsWith("'Main' needs repositioning"))
                QTimer::singleShot(0, [&] { b.desktop.removeWindow(w); });
        });
        b.apply(layoutOf({saved(appP, "Main", target, 0)}));
        QVERIFY(
            b.log.contains("LayoutEngine: ========== FINISHED APPLYING LAYOUT 'Work' =========="));
    }

    void everyRunRecordsItsLayoutInTheStore() {
        QTemporaryDir folder;
        // Preferences live in a temporary folder, so the store starts empty and leaves nothing
        // behind.
        Preferences preferences(folder.filePath("preferences"));
        SimDesktop desktop;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        AppState store(preferences, clock);
        LayoutEngine engine(Platform{&desktop, &desktop, &desktop, &desktop}, &store, clock);
        engine.setWaitScale(0.01);
        QSignalSpy changed(&store, &AppState::lastAppliedLayoutIdChanged);

        // Also a run that places nothing (its application is missing).
        const Layout nothingPlaced = layoutOf({saved(appP, "Main", target, 0)});
        // P is not running or installed here, yet the run still records its layout id.
        QCoro::waitFor(engine.applyLayout(nothingPlaced, true));
        QCOMPARE(store.lastAppliedLayoutId(), std::optional<QUuid>(nothingPlaced.id));
        const Layout empty = layoutOf({});
        QCoro::waitFor(engine.applyLayout(empty, true));
        QCOMPARE(store.lastAppliedLayoutId(), std::optional<QUuid>(empty.id));
        // One change signal fires per run.
        QCOMPARE(changed.count(), 2);
        QVERIFY(store.recentlyAppliedIds().isEmpty()); // left to the callers
    }

    // A stubborn window accepts the frame write but does not move. One frame event shows it is
    // written to once and not retried.
    void stubbornWindowIsNotRetried() {
        Bench b;
        const WindowId w = b.window(b.app(appP), "Main", elsewhere);
        b.desktop.window(w)->stubborn = true;
        const ApplySummary summary = b.apply(layoutOf({saved(appP, "Main", target, 0)}));
        QCOMPARE(b.events("frame").size(), 1);
        // Written to but not moved: reported, not counted as placed.
        QCOMPARE(summary.placed, 0);
        QCOMPARE(summary.notPlaced, 1);
        QVERIFY(
            b.log.contains("LayoutEngine: ========== FINISHED APPLYING LAYOUT 'Work' =========="));
    }

    // A tiling desktop arranges some windows itself: they go to their saved desktop, no frame
    // is asked of them, and they are counted apart from failures, with one line for the run.
    void tiledWindowsKeepTheirPlaceAndGetTheirDesktop() {
        Bench b;
        // Four desktops exist, so the saved desktop 2 is a valid target.
        b.desktop.setDesktopCount(4);
        const qint32 p = b.app(appP);
        const WindowId tiledA = b.window(p, "A", elsewhere);
        const WindowId tiledB = b.window(p, "B", elsewhere);
        const WindowId floating = b.window(p, "C", elsewhere);
        b.desktop.window(tiledA)->tiled = true;
        b.desktop.window(tiledB)->tiled = true;
        WindowInfo a = saved(appP, "A", target, 0, false, 0);
        a.desktop = 2;
        WindowInfo c = saved(appP, "C", target, 2, false, 2);
        const ApplySummary summary =
            b.apply(layoutOf({a, saved(appP, "B", target, 1, false, 1), c}));
        // The two tiled windows are counted in leftToTiling, not as placed or failed; only C gets
        // a frame.
        QCOMPARE(summary.leftToTiling, 2);
        QCOMPARE(summary.placed, 1);
        QCOMPARE(summary.notPlaced, 0);
        QCOMPARE(b.events("frame"), QStringList{QString("frame %1 100,50 640x480").arg(floating)});
        // A desktop event goes out only for A, whose saved desktop is set to 2; B's saved desktop
        // is left at its default.
        QCOMPARE(b.events("desktop"), QStringList{QString("desktop %1 2").arg(tiledA)});
        QCOMPARE(b.frameOf(tiledA), elsewhere);
        QCOMPARE(b.log.lines().filter("left to the tiling layout"),
                 QStringList{"LayoutEngine: 2 window(s) left to the tiling layout - only their "
                             "desktop was restored"});
    }

    // Where a frame waits until its desktop is shown (KWin 6), a window bound for a hidden
    // desktop is placed first and moved there after; one bound for the shown desktop goes
    // there first; one out of place on a hidden desktop is shown for its frame and goes back.
    void framesThatWaitForTheirDesktop_data() {
        QTest::addColumn<int>("liveDesktop");
        QTest::addColumn<QRectF>("live");
        QTest::addColumn<int>("savedDesktop");
        QTest::addColumn<bool>("savedMinimized");
        QTest::addColumn<QStringList>("windowEvents"); // %1 is the window
        // Desktop 0 is the shown one. A window already there is framed first and then sent to its
        // hidden desktop.
        QTest::newRow("shown to hidden: placed, then moved")
            << 0 << elsewhere << 2 << false
            << QStringList{"frame %1 100,50 640x480", "desktop %1 2", "raise %1"};
        QTest::newRow("hidden to shown: moved, then placed")
            << 2 << elsewhere << 0 << false
            << QStringList{"desktop %1 0", "frame %1 100,50 640x480", "raise %1"};
        // Out of place on a hidden desktop, the window is brought to the shown desktop, framed,
        // and sent back.
        QTest::newRow("on its hidden desktop, out of place: shown for the frame, then back")
            << 2 << elsewhere << 2 << false
            << QStringList{"desktop %1 0", "frame %1 100,50 640x480", "desktop %1 2", "raise %1"};
        QTest::newRow("from one hidden desktop to another")
            << 1 << elsewhere << 3 << false
            << QStringList{"desktop %1 0", "frame %1 100,50 640x480", "desktop %1 3", "raise %1"};
        // In place and on its saved desktop: no event at all.
        QTest::newRow("already in place on its hidden desktop")
            << 2 << target << 2 << false << QStringList{};
        // In place but on the wrong desktop: only the desktop changes. There is no frame write,
        // and so no raise.
        QTest::newRow("already in place, to a hidden desktop")
            << 0 << target << 2 << false << QStringList{"desktop %1 2"};
        // A minimised window is framed on the shown desktop, moved, and then minimised, not
        // raised.
        QTest::newRow("minimised on a hidden desktop")
            << 0 << elsewhere << 3 << true
            << QStringList{"frame %1 100,50 640x480", "desktop %1 3", "minimize %1 true"};
    }
    void framesThatWaitForTheirDesktop() {
        QFETCH(int, liveDesktop);
        QFETCH(QRectF, live);
        QFETCH(int, savedDesktop);
        QFETCH(bool, savedMinimized);
        QFETCH(QStringList, windowEvents);
        Bench b;
        b.desktop.setDesktopCount(4);
        // Frames of windows on a hidden desktop take effect only once that desktop is shown, as
        // the row names describe.
        b.desktop.setFramesWaitForShownDesktop(true);
        const WindowId w = b.window(b.app(appP), "Main", live);
        b.desktop.window(w)->desktop = liveDesktop;
        WindowInfo info = saved(appP, "Main", target, 0, savedMinimized);
        info.desktop = savedDesktop;
        const ApplySummary summary = b.apply(layoutOf({info}));

        QStringList expected;
        for (const QString& e : windowEvents)
            expected << e.arg(w);
        QStringList actual = b.desktop.eventTexts();
        actual.removeIf(
            [](const QString& e) { return e.startsWith("unhide ") || e.startsWith("activate "); });
        QCOMPARE(actual, expected);
        // Whatever route each row takes, every window ends on target and on its saved desktop,
        // with nothing unplaced.
        QCOMPARE(b.frameOf(w), target);
        QCOMPARE(b.desktop.window(w)->desktop, savedDesktop);
        QCOMPARE(summary.notPlaced, 0);
    }
};

// Generates a main that uses a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(LayoutApplicationTest)
#include "LayoutApplicationTest.moc"
