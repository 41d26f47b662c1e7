// Capture on the simulated desktop: which windows each pass takes, their counters, the
// exclusions, the failures and the exact log lines.
#include "engine/LayoutEngine.h"
#include "platform/sim/SimDesktop.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace tavorin;

using EntryEdit = std::function<void(ListedWindow&)>;
// These declarations let the data columns below carry screen lists, optional strings and shared
// edit functions, so each QFETCH can read them back by type.
Q_DECLARE_METATYPE(std::vector<tavorin::Screen>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::shared_ptr<EntryEdit>)

namespace {

// Each test builds its own Desk, so no simulated window, log line or error carries over between
// tests. The members are constructed in declaration order, so the sim and the clock exist before
// the engine that takes their addresses is built.
struct Desk {
    SimDesktop sim;
    // A fixed UTC time lets a layout's createdAt be compared exactly against clock.now().
    ManualClock clock{QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), QTimeZone::utc())};
    // The one simulated desktop fills all four platform slots, so every query the engine makes
    // during capture is answered from the state the test has set on sim.
    LayoutEngine engine{Platform{&sim, &sim, &sim, &sim}, nullptr, clock};

    // The single default screen has number 1, which is why every window captured in the first test
    // reports displayId 1.
    Desk() { sim.setScreens({{1, "Main", QRectF(0, 0, 1920, 1080), false}}); }

    // Tests use the returned value as the pid for later windows. The exclusion test passes the
    // real process id here to stand for its own process.
    qint32 app(const QString& name, const QString& bundleId,
               ApplicationRole policy = ApplicationRole::Regular, qint32 pid = 0) {
        return sim.addApplication({pid, bundleId, name, policy, WindowFailure::None});
    }
    // The title is optional, so a window with no title can be added to check the "untitled" and
    // "-" outputs.
    WindowId window(qint32 pid, std::optional<QString> title, QRectF frame) {
        return sim.addWindow({.pid = pid, .title = title, .frame = frame});
    }
    WindowId minimized(qint32 pid, std::optional<QString> title, QRectF frame) {
        return sim.addWindow({.pid = pid, .title = title, .frame = frame, .minimized = true});
    }
    // A failed capture yields an empty vector, so a size check treats "no layout" and "no windows"
    // the same way.
    std::vector<WindowInfo> capture() {
        auto layout = engine.captureCurrentLayout("L", "star");
        return layout ? layout->windows : std::vector<WindowInfo>{};
    }
};

// A missing title shows as "-", so a single list comparison checks both the order of the windows
// and which of them have no title.
QStringList titles(const std::vector<WindowInfo>& windows) {
    QStringList result;
    for (const auto& w : windows)
        result << w.windowTitle.value_or("-");
    return result;
}

} // namespace

class LayoutCaptureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One desktop feeds every pass: two ordinary windows, a minimized one, one on another desktop,
    // and a layer-3 panel that only the fallback can reach. The expected result lists visible
    // windows front to back, then minimized, then other-space, then fallback, with zIndex counting
    // through the combined list.
    void wholeCaptureWithEveryPassAndItsLog() {
        Desk d;
        const qint32 editor = d.app("Editor", "org.example.Editor");
        const qint32 term = d.app("Terminal", "org.example.Terminal");
        const qint32 mail = d.app("Mail", "org.example.Mail");
        const qint32 panel = d.app("Panel", "org.example.Panel");
        // Back to front: the terminal's window ends up in front of the editor's.
        d.window(editor, "notes.txt", QRectF(10.9, 20.2, 800.5, 600));
        // This is the editor's second window, so it is expected with windowIndex 1 even though the
        // minimized pass takes it.
        d.minimized(editor, "old.txt", QRectF(50, 60, 700, 500));
        d.window(term, std::nullopt, QRectF(-300.7, 40, 640, 480));
        const WindowId away = d.window(mail, "Inbox", QRectF(100, 100, 900, 700));
        d.sim.window(away)->desktop = 1;
        // With its window order empty, Mail is counted among the visible apps but has no
        // accessible windows, which produces the "skipping" line. Its window is then taken from
        // the list entry in the other-space pass.
        d.sim.setApplicationWindowOrder(mail, {}); // its desktop hides it from the app's list
        // At layer 3 this window is not a layer-0 list entry, so Panel is not a visible app and
        // only the fallback takes it.
        d.sim.addWindow({.pid = panel, .title = "bar", .frame = {0, 0, 1920, 300}, .layer = 3});

        LogCapture log;
        const auto layout = d.engine.captureCurrentLayout("Work", "briefcase");
        QVERIFY(layout);
        QCOMPARE(layout->name, QString("Work"));
        QCOMPARE(layout->icon, QString("briefcase"));
        // createdAt comes from the injected clock, not from the wall clock.
        QCOMPARE(layout->createdAt.toDateTime(), d.clock.now());
        QCOMPARE(layout->monitorConfig, d.engine.currentMonitorConfiguration());
        // A newly captured layout has no hotkey and no excluded-app list.
        QVERIFY(!layout->hotkey && !layout->excludedAppBundleIds);

        const auto& w = layout->windows;
        QCOMPARE(titles(w), QStringList({"-", "notes.txt", "old.txt", "Inbox", "bar"}));
        // Every window, in whichever pass it was taken, gets its list position as zIndex, the
        // single screen's id and a fresh non-null id.
        for (qint64 i = 0; i < qint64(w.size()); ++i) {
            QCOMPARE(w[i].zIndex, i);
            QCOMPARE(w[i].displayId, 1u);
            QVERIFY(!w[i].id.isNull());
        }
        QCOMPARE(w[0].appBundleId, QString("org.example.Terminal"));
        // The stored frame keeps its fractions, while the log line below prints it cut to whole
        // numbers.
        QCOMPARE(w[1].frame, QRectF(10.9, 20.2, 800.5, 600));
        QCOMPARE(w[2].isMinimized, true);
        QCOMPARE(w[2].windowIndex, qint64(1));
        QCOMPARE(w[3].isOtherSpace, std::optional<bool>(true));
        // isOtherSpace is set only on windows from the other-space pass and stays empty elsewhere.
        QCOMPARE(w[0].isOtherSpace, std::nullopt);
        QCOMPARE(w[4].appName, QString("Panel"));

        // Log coordinates are cut toward zero: -300.7 prints as -300, and 10.9 and 800.5 print as
        // 10 and 800. A window with no title prints as 'untitled'. The fallback line uses "(x, y)"
        // with a space, unlike the other passes. The total is 5 entries, of which 3 apps are
        // visible: Editor, Terminal and Mail.
        QCOMPARE(log.lines(),
                 QStringList({
                     "LayoutEngine: Capturing layout 'Work'",
                     "LayoutEngine: Found 5 total CGWindowList entries",
                     "LayoutEngine: Found 3 visible apps from CGWindowList",
                     "LayoutEngine: [Mail] No AX windows accessible - skipping",
                     "LayoutEngine: Captured - Terminal 'untitled' at (-300,40) 640x480 zIndex=0",
                     "LayoutEngine: Captured - Editor 'notes.txt' at (10,20) 800x600 zIndex=1",
                     "LayoutEngine: Captured MINIMIZED window - Editor 'old.txt'",
                     QString("LayoutEngine: Captured OTHER-SPACE window - Mail 'Inbox' (CG window "
                             "#%1) at (100,100) 900x700")
                         .arg(away),
                     "LayoutEngine: AX fallback captured - Panel 'bar' at (0, 0) minimized=false",
                     "LayoutEngine: Captured 5 windows total (1 minimized, 1 other-Space, 1 from "
                     "AX fallback)",
                 }));
    }

    // Each pass gets three rows. The limit is at least 100 in both dimensions, and 99.9 is still
    // refused, so a near miss is not rounded up.
    void sizeLimitInEveryPass_data() {
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("captured");
        const QStringList passes = {"ordinary", "minimized", "otherSpace", "fallback"};
        for (const QString& pass : passes) {
            const QByteArray p = pass.toUtf8();
            QTest::newRow((p + " 99 wide").constData()) << pass << QSizeF(99, 300) << false;
            QTest::newRow((p + " 99 high").constData()) << pass << QSizeF(300, 99.9) << false;
            QTest::newRow((p + " 100x100").constData()) << pass << QSizeF(100, 100) << true;
        }
    }
    // The pass decides the window's setup: minimized, a nonzero layer so only the fallback can see
    // it, or desktop 2 with an empty application order so only the other-space pass can. An
    // accepted window must keep the sim's exact frame.
    void sizeLimitInEveryPass() {
        QFETCH(QString, pass);
        QFETCH(QSizeF, size);
        QFETCH(bool, captured);
        Desk d;
        const qint32 pid = d.app("A", "a");
        SimWindow w{.pid = pid, .title = "w", .frame = QRectF(QPointF(30, 40), size)};
        w.minimized = pass == "minimized";
        w.layer = pass == "fallback" ? 5 : 0;
        w.desktop = pass == "otherSpace" ? 2 : 0;
        const WindowId id = d.sim.addWindow(w);
        if (pass == "otherSpace")
            d.sim.setApplicationWindowOrder(pid, {});
        const auto windows = d.capture();
        QCOMPARE(windows.size(), size_t(captured ? 1 : 0));
        if (captured) {
            QCOMPARE(windows[0].isMinimized, pass == "minimized");
            QCOMPARE(windows[0].isOtherSpace.has_value(), pass == "otherSpace");
            QCOMPARE(windows[0].frame, d.sim.window(id)->frame);
        }
    }

    // The five names are excluded only in their exact case: "dock" is captured. Accessory and
    // background roles are excluded by policy. The own-process row uses a name that matches none
    // of the five, so it is excluded by its pid alone.
    void excludedOwnersAndPolicies_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ApplicationRole>("policy");
        QTest::addColumn<bool>("ownProcess");
        QTest::addColumn<bool>("captured");
        for (const char* name :
             {"Tavorin", "Dock", "WindowServer", "Control Center", "Notification Center"})
            QTest::newRow(name) << QString(name) << ApplicationRole::Regular << false << false;
        QTest::newRow("names compare case included")
            << QString("dock") << ApplicationRole::Regular << false << true;
        QTest::newRow("accessory")
            << QString("Helper") << ApplicationRole::Accessory << false << false;
        QTest::newRow("background only")
            << QString("Daemon") << ApplicationRole::Background << false << false;
        QTest::newRow("this process")
            << QString("tavorin") << ApplicationRole::Regular << true << false;
    }
    // An excluded application loses the windows of every pass. The capture then fails with "No
    // windows to capture", and the summary shows all zeros.
    void excludedOwnersAndPolicies() {
        QFETCH(QString, name);
        QFETCH(ApplicationRole, policy);
        QFETCH(bool, ownProcess);
        QFETCH(bool, captured);
        Desk d;
        const qint32 pid = d.app(name, "org.example." + name, policy,
                                 ownProcess ? qint32(QCoreApplication::applicationPid()) : 0);
        // One window for each pass that could take it.
        d.window(pid, "visible", QRectF(0, 0, 300, 300));
        d.minimized(pid, "minimized", QRectF(0, 0, 300, 300));
        // This window sits on desktop 1 while the application's list still shows it, which is the
        // case that makes it other-space.
        d.sim.addWindow({.pid = pid, .title = "away", .frame = {500, 0, 300, 300}, .desktop = 1});
        LogCapture log;
        const auto layout = d.engine.captureCurrentLayout("L", "star");
        QCOMPARE(layout.has_value(), captured);
        if (!captured) {
            QCOMPARE(d.engine.lastError(), std::optional<QString>("No windows to capture"));
            QVERIFY(log.contains("LayoutEngine: Captured 0 windows total (0 minimized, 0 "
                                 "other-Space, 0 from AX fallback)"));
            // The fallback pass writes no line at all for an excluded application.
            QVERIFY(!log.containsPrefix("LayoutEngine: AX fallback"));
        }
    }

    // The minimized window comes first in the application's list, yet both windows carry index 0.
    // The visible window's index ignores the minimized one ahead of it.
    void minimizedFirstGivesTwoWindowsWithIndexZero() {
        Desk d;
        const qint32 pid = d.app("A", "a");
        d.minimized(pid, "min", QRectF(0, 0, 300, 300));
        d.window(pid, "vis", QRectF(400, 0, 300, 300));
        const auto w = d.capture();
        QCOMPARE(titles(w), QStringList({"vis", "min"}));
        QCOMPARE(w[0].windowIndex, qint64(0));
        QCOMPARE(w[1].windowIndex, qint64(0));
        QCOMPARE(w[1].isMinimized, true);
        QCOMPARE(w[1].zIndex, qint64(1));
    }

    // A window on another desktop is taken as other-space even though its application lists it.
    // The visible pass then numbers only the windows it takes, so "also here" gets index 1.
    void windowOnAnotherDesktopIsOtherSpaceThoughItsApplicationListsIt() {
        Desk d;
        const qint32 pid = d.app("A", "a");
        d.window(pid, "here", QRectF(0, 0, 300, 300));
        const WindowId away = d.window(pid, "away", QRectF(40, 40, 300, 300));
        d.sim.window(away)->desktop = 1;
        d.window(pid, "also here", QRectF(80, 80, 300, 300));
        const auto w = d.capture();
        QCOMPARE(titles(w), QStringList({"here", "also here", "away"}));
        QCOMPARE(w[1].windowIndex, qint64(1)); // the window left out does not count
        QCOMPARE(w[2].isOtherSpace, std::optional<bool>(true));
        // The other-space window follows the two already captured for this application and gets
        // index 2.
        QCOMPARE(w[2].windowIndex, qint64(2));
    }

    // An other-space candidate is dropped when it matches a window already captured. The distance
    // is the sum of the x and y differences, and separately of the width and height differences,
    // and 10 still counts as a match. For example, (4,6) against (0,0) gives 4+6=10 and is
    // dropped, while (5,6) gives 11 and is kept. Windows with zero alpha are never taken.
    // Candidates are also checked against earlier other-space windows, and a minimized captured
    // window is matched by size alone, wherever the candidate is.
    void otherSpaceDuplicates_data() {
        QTest::addColumn<bool>("capturedIsMinimized");
        QTest::addColumn<QList<QRectF>>("offscreen");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<QList<qint64>>("windowIndexes"); // of the other-space windows taken

        using R = QList<QRectF>;
        using I = QList<qint64>;
        QTest::newRow("far away") << false << R{{500, 500, 400, 300}} << 1.0 << I{1};
        QTest::newRow("within 10 both ways") << false << R{{4, 6, 405, 305}} << 1.0 << I{};
        QTest::newRow("position 11 off") << false << R{{5, 6, 400, 300}} << 1.0 << I{1};
        QTest::newRow("size 11 off") << false << R{{0, 0, 405, 306}} << 1.0 << I{1};
        QTest::newRow("transparent") << false << R{{500, 500, 400, 300}} << 0.0 << I{};
        QTest::newRow("near an earlier other-space window")
            << false << R{{500, 500, 400, 300}, {505, 505, 400, 300}, {900, 0, 400, 300}} << 1.0
            << I{1, 2};
        QTest::newRow("minimised of that size anywhere")
            << true << R{{800, 600, 404, 306}} << 1.0 << I{};
        QTest::newRow("minimised of another size")
            << true << R{{800, 600, 405, 306}} << 1.0 << I{1};
    }
    void otherSpaceDuplicates() {
        QFETCH(bool, capturedIsMinimized);
        QFETCH(QList<QRectF>, offscreen);
        QFETCH(double, alpha);
        QFETCH(QList<qint64>, windowIndexes);
        Desk d;
        const qint32 pid = d.app("A", "a");
        // This is the one window the application's list shows. Every other window has to come from
        // the other-space pass.
        const WindowId seen = d.sim.addWindow(
            {.pid = pid, .frame = {0, 0, 400, 300}, .minimized = capturedIsMinimized});
        // Windows of another desktop that the application's own list does not show.
        for (const QRectF& frame : offscreen)
            d.sim.addWindow({.pid = pid, .frame = frame, .desktop = 1, .alpha = alpha});
        // Naming only the seen window hides the off-screen frames from the application's own list.
        d.sim.setApplicationWindowOrder(pid, {seen});
        if (capturedIsMinimized) // its list entry sits elsewhere than its own frame says
            d.sim.window(seen)->inWindowList = false;

        const auto w = d.capture();
        QList<qint64> taken;
        for (const auto& info : w) {
            if (info.isOtherSpace)
                taken << info.windowIndex;
        }
        QCOMPARE(taken, windowIndexes);
        // The expected total is the seen window plus each other-space window whose index is
        // listed.
        QCOMPARE(w.size(), size_t(1 + windowIndexes.size()));
    }

    void fallbackSkipsApplicationsAlreadyCaptured() {
        Desk d;
        // No list entry at layer 0, so the application is known only to the running list: its
        // minimised window comes from the minimised pass, which then keeps the fallback away.
        const qint32 pid = d.app("Hidden", "hidden");
        d.sim.addWindow(
            {.pid = pid, .title = "m", .frame = {7, 8, 300, 300}, .minimized = true, .layer = 8});
        d.sim.addWindow({.pid = pid, .title = "v", .frame = {7, 8, 300, 300}, .layer = 8});
        LogCapture log;
        // "v" would pass the fallback's size limit, so its absence shows that the fallback skips
        // any application that already has a captured window.
        QCOMPARE(titles(d.capture()), QStringList({"m"}));
        QVERIFY(!log.containsPrefix("LayoutEngine: AX fallback"));
    }

    // The 50x50 window fails the size limit but still uses up index 0. "big" logs its position cut
    // toward zero: 7.8 and -8.9 print as 7 and -8. Applications whose windows cannot be read, or
    // that have none, each log a line with their AX result and add nothing.
    void fallbackKeepsPositionAndMinimizedState() {
        Desk d;
        const qint32 pid = d.app("Hidden", "hidden");
        d.sim.addWindow({.pid = pid, .title = "tiny", .frame = {0, 0, 50, 50}, .layer = 8});
        d.sim.addWindow({.pid = pid, .title = "big", .frame = {7.8, -8.9, 300, 300}, .layer = 8});
        const qint32 broken = d.app("Broken", "broken");
        d.sim.simApplication(broken)->windowsFailure = WindowFailure::Unreadable;
        d.app("Empty", "empty");
        LogCapture log;
        const auto w = d.capture();
        QCOMPARE(titles(w), QStringList({"big"}));
        QCOMPARE(w[0].windowIndex, qint64(1)); // the skipped tiny window still counts
        QCOMPARE(w[0].isMinimized, false);
        QVERIFY(log.contains("LayoutEngine: AX fallback captured - Hidden 'big' at (7, -8) "
                             "minimized=false"));
        QVERIFY(log.contains("LayoutEngine: AX fallback - Broken (broken) no accessible windows "
                             "(AX result: -25200)"));
        QVERIFY(log.contains("LayoutEngine: AX fallback - Empty (empty) no accessible windows "
                             "(AX result: 0)"));
    }

    // Each row edits the first window-list entry before the engine reads it, then checks how many
    // visible apps the log reports. Entries without a pid, with an unknown pid, without bounds or
    // a layer, with a nonzero layer, with an excluded owner name or without a width do not count.
    // A missing owner name falls back to the application's own name.
    void windowListEntryTests_data() {
        using Edit = EntryEdit;
        QTest::addColumn<std::shared_ptr<Edit>>("edit");
        QTest::addColumn<int>("visibleApps");
        auto row = [](const char* name, Edit e, int apps) {
            QTest::newRow(name) << std::make_shared<Edit>(std::move(e)) << apps;
        };
        row(
            "untouched", [](ListedWindow&) {}, 1);
        row(
            "no pid", [](ListedWindow& e) { e.pid.reset(); }, 0);
        row(
            "unknown pid", [](ListedWindow& e) { e.pid = 4; }, 0);
        row(
            "no bounds", [](ListedWindow& e) { e.frame.reset(); }, 0);
        row(
            "no layer", [](ListedWindow& e) { e.layer.reset(); }, 0);
        row(
            "layer 1", [](ListedWindow& e) { e.layer = 1; }, 0);
        row(
            "owner name from the application", [](ListedWindow& e) { e.applicationName.reset(); },
            1);
        row(
            "excluded owner name", [](ListedWindow& e) { e.applicationName = "Dock"; }, 0);
        row(
            "no width", [](ListedWindow& e) { e.frame->width.reset(); }, 0);
        // Without x, the application is still counted, but the entry yields no window.
        row(
            "no x: seen, but no entry", [](ListedWindow& e) { e.frame->x.reset(); }, 1);
    }
    void windowListEntryTests() {
        QFETCH(std::shared_ptr<EntryEdit>, edit);
        QFETCH(int, visibleApps);
        Desk d;
        const qint32 pid = d.app("A", "a");
        const WindowId w = d.window(pid, "w", QRectF(0, 0, 300, 300));
        // With the window on another desktop and its application's order empty, only the entry
        // itself could produce a capture, so each edit reaches the engine through that path.
        d.sim.window(w)->desktop = 1; // only an other-space copy could come from the entry
        d.sim.setApplicationWindowOrder(pid, {});
        // The lambda holds edit by reference. This is sound only because capture runs before the
        // test returns.
        d.sim.setWindowListEditor([&](std::vector<ListedWindow>& entries) { (*edit)(entries[0]); });
        LogCapture log;
        d.capture();
        QVERIFY(log.contains(
            QString("LayoutEngine: Found %1 visible apps from CGWindowList").arg(visibleApps)));
    }

    // An application with no bundle id, or one beginning "unknown.", contributes no window in any
    // of the three passes, so the capture fails.
    void unusableBundleIdentifiersAreNeverCaptured_data() {
        QTest::addColumn<std::optional<QString>>("bundleId");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("unknown.") << std::optional<QString>("unknown.4242");
    }
    void unusableBundleIdentifiersAreNeverCaptured() {
        QFETCH(std::optional<QString>, bundleId);
        Desk d;
        const qint32 pid =
            d.sim.addApplication({0, bundleId, "X", ApplicationRole::Regular, WindowFailure::None});
        d.window(pid, "v", QRectF(0, 0, 300, 300));
        d.minimized(pid, "m", QRectF(0, 0, 300, 300));
        d.sim.addWindow({.pid = pid, .title = "f", .frame = {0, 0, 300, 300}, .layer = 3});
        QVERIFY(!d.engine.captureCurrentLayout("L", "star"));
    }

    // When the window list fails, capture stops at once: the log holds only the opening line and
    // the failure. lastErrorChanged fires once per new message, twice in all, and a successful
    // capture neither clears the error nor emits the signal.
    void failuresSetLastError() {
        Desk d;
        d.sim.setWindowListFails(true);
        LogCapture log;
        QSignalSpy changed(&d.engine, &LayoutEngine::lastErrorChanged);
        QVERIFY(!d.engine.captureCurrentLayout("L", "star"));
        QCOMPARE(d.engine.lastError(), std::optional<QString>("Failed to get window list"));
        QCOMPARE(log.lines(), QStringList({"LayoutEngine: Capturing layout 'L'",
                                           "LayoutEngine: Failed to get window list"}));

        // Nothing to capture replaces the message; a later success leaves it in place.
        d.sim.setWindowListFails(false);
        QVERIFY(!d.engine.captureCurrentLayout("L", "star"));
        QCOMPARE(d.engine.lastError(), std::optional<QString>("No windows to capture"));
        d.window(d.app("A", "a"), "w", QRectF(0, 0, 300, 300));
        QVERIFY(d.engine.captureCurrentLayout("L", "star"));
        QCOMPARE(d.engine.lastError(), std::optional<QString>("No windows to capture"));
        QCOMPARE(changed.count(), 2);
    }

    // The window that closes when read is dropped. The window after it still gets index 1, so the
    // vanished one takes no index.
    void windowVanishingMidCaptureIsSkipped() {
        Desk d;
        const qint32 pid = d.app("A", "a");
        d.window(pid, "first", QRectF(0, 0, 300, 300));
        const WindowId gone = d.window(pid, "gone", QRectF(0, 0, 300, 300));
        d.window(pid, "last", QRectF(0, 0, 300, 300));
        d.sim.vanishOnRead(gone); // listed everywhere, closes as soon as it is read
        const auto w = d.capture();
        QCOMPARE(titles(w), QStringList({"first", "last"}));
        QCOMPARE(w[1].windowIndex, qint64(1));
    }

    // A window whose size cannot be read is dropped. An unreadable title becomes empty ("-") while
    // the window is kept. A position that is not set falls back to (0,0) and the size is kept.
    void unreadableAttributesTakeDefaults() {
        Desk d;
        const qint32 pid = d.app("A", "a");
        d.sim.addWindow({.pid = pid,
                         .title = "no size",
                         .frame = {0, 0, 300, 300},
                         .failingReads = {{SimAttribute::Size, WindowFailure::Unreadable}}});
        d.sim.addWindow({.pid = pid,
                         .title = "t",
                         .frame = {5, 5, 300, 300},
                         .failingReads = {{SimAttribute::Title, WindowFailure::Unreadable},
                                          {SimAttribute::Minimized, WindowFailure::Unreadable}}});
        d.sim.addWindow({.pid = pid,
                         .title = "no position",
                         .frame = {9, 9, 300, 300},
                         .failingReads = {{SimAttribute::Position, WindowFailure::NotSet}}});
        const auto w = d.capture();
        QCOMPARE(titles(w), QStringList({"-", "no position"}));
        QCOMPARE(w[0].frame, QRectF(5, 5, 300, 300));
        QCOMPARE(w[1].frame, QRectF(0, 0, 300, 300));
    }

    // Screens are given with a bottom-left origin and frames with a top-left one. The rows fit a
    // flip about the primary's height: a screen at y 1080 of height 1080 on a 1080-high primary
    // spans top-left y -1080 to 0. A frame outside every screen gets the primary's number, and no
    // screens give 0.
    void displayIdForFrame_data() {
        QTest::addColumn<std::vector<Screen>>("screens");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<quint32>("display");

        const Screen primary{1, "A", QRectF(0, 0, 1920, 1080), false};
        auto screens = [](std::initializer_list<Screen> s) { return std::vector<Screen>(s); };
        QTest::newRow("one screen") << screens({primary}) << QRectF(10, 10, 300, 300) << 1u;
        QTest::newRow("outside every screen")
            << screens({primary}) << QRectF(5000, 5000, 300, 300) << 1u;
        QTest::newRow("no screens") << screens({}) << QRectF(0, 0, 300, 300) << 0u;
        QTest::newRow("side by side")
            << screens({primary, {2, "B", QRectF(1920, 0, 1280, 1024), false}})
            << QRectF(2000, 100, 300, 300) << 2u;
        // A monitor above the primary: bottom-left y 1080 is top-left y -1080.
        QTest::newRow("stacked above")
            << screens({primary, {2, "B", QRectF(0, 1080, 1920, 1080), false}})
            << QRectF(100, -800, 300, 300) << 2u;
        QTest::newRow("stacked below")
            << screens({primary, {2, "B", QRectF(0, -1080, 1920, 1080), false}})
            << QRectF(100, 1200, 300, 300) << 2u;
        QTest::newRow("primary of the window above its neighbour")
            << screens({primary, {2, "B", QRectF(0, 1080, 1920, 1080), false}})
            << QRectF(100, 100, 300, 300) << 1u;
        // A shorter monitor right of a taller primary, bottom edges aligned.
        QTest::newRow("different heights")
            << screens({{1, "A", QRectF(0, 0, 2560, 1440), false},
                        {2, "B", QRectF(2560, 0, 1920, 1080), false}})
            << QRectF(2600, 1200, 400, 200) << 2u;
        // The frame ends exactly at x 1920, where B begins, so touching B's edge does not move the
        // window to B.
        QTest::newRow("touching edges only")
            << screens({{1, "A", QRectF(0, 0, 1920, 1080), false},
                        {2, "B", QRectF(1920, 0, 1920, 1080), false}})
            << QRectF(1620, 0, 300, 300) << 1u;
        // B and C cover the same area. B has no number, so the match falls through to C.
        QTest::newRow("screen without number passes on")
            << screens({primary,
                        {std::nullopt, "B", QRectF(1920, 0, 1920, 1080), false},
                        {3, "C", QRectF(1920, 0, 1920, 1080), false}})
            << QRectF(2000, 0, 300, 300) << 3u;
        // A matching screen without a number yields 0, even when it is the only screen.
        QTest::newRow("primary without number")
            << screens({{std::nullopt, "A", QRectF(0, 0, 1920, 1080), false}})
            << QRectF(0, 0, 300, 300) << 0u;
    }
    void displayIdForFrame() {
        QFETCH(std::vector<Screen>, screens);
        QFETCH(QRectF, frame);
        QFETCH(quint32, display);
        Desk d;
        d.sim.setScreens(screens);
        QCOMPARE(d.engine.displayIdForFrame(frame), display);
    }

    // The count covers every screen, while displayIds lists only numbered ones. The description
    // joins the names with " + ", and resolutions are cut to whole numbers: 2560.9x1440.2 becomes
    // 2560x1440. With no screens, the count is 0 and the description is empty, and both lists are
    // present but empty.
    void monitorConfigurationOfTheScreens() {
        Desk d;
        d.sim.setScreens({{7, "DELL U2720Q", QRectF(0, 0, 2560.9, 1440.2), false},
                          {std::nullopt, "HDMI-1", QRectF(2560, 0, 1920, 1080), false}});
        const MonitorConfiguration c = d.engine.currentMonitorConfiguration();
        QCOMPARE(c.displayCount, qint64(2));
        QCOMPARE(c.displayIds, std::vector<quint32>{7});
        QCOMPARE(c.description, QString("DELL U2720Q + HDMI-1"));
        QCOMPARE(c.displayResolutions,
                 (std::optional<std::vector<DisplayResolution>>({{2560, 1440}, {1920, 1080}})));
        QCOMPARE(c.displayNames, std::optional<QStringList>({"DELL U2720Q", "HDMI-1"}));

        d.sim.setScreens({});
        const MonitorConfiguration none = d.engine.currentMonitorConfiguration();
        QCOMPARE(none.displayCount, qint64(0));
        QCOMPARE(none.description, QString());
        QVERIFY(none.displayResolutions && none.displayResolutions->empty());
        QVERIFY(none.displayNames && none.displayNames->empty());
    }
};

// Runs each private slot, with its _data rows, under a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(LayoutCaptureTest)
#include "LayoutCaptureTest.moc"
