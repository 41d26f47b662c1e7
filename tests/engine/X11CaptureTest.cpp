// Capture and the permission monitor on a real X server with a real window manager and real
// client windows.
#include "platform/X11Fixture.h"

#include "engine/LayoutEngine.h"
#include "engine/PermissionsManager.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <xcb/xcb.h>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Where the desktop entry naming an application "Tavorin" lives; set before anything reads
// the installed applications.
QTemporaryDir* applicationsHome() {
    // Function-local static: made on the first call and shared by every test until the program
    // exits.
    static QTemporaryDir dir;
    return &dir;
}

// Written into the desktop entry's StartupWMClass; windows of this class count as the
// application's own.
const QString ownClass = QStringLiteral("TavorinOwn");

// Bundles a real X session, a fixed clock and an engine. `engine` stays null until start()
// succeeds, so open() and capture() must come after it.
struct Session {
    X11Desktop desktop;
    // A fixed UTC instant, so captured timestamps do not depend on the wall clock.
    ManualClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc())};
    std::unique_ptr<LayoutEngine> engine;

    // Options pass through to the X desktop, for example a larger screen or no window manager.
    explicit Session(XHarness::Options options = {}) : desktop(std::move(options)) {}

    bool start() {
        if (!desktop.start())
            return false;
        // Built only after the desktop runs, because the engine takes the platform that start()
        // sets up.
        engine = std::make_unique<LayoutEngine>(desktop.platform->platform(), nullptr, clock);
        return true;
    }

    // Sets WM_CLASS from `className`, with the lowercased name as instance. The result is empty
    // when the window could not be opened.
    std::optional<xcb_window_t> open(TestClient& client, const QString& title, QRect geometry,
                                     const QString& className = QStringLiteral("Alpha")) {
        ClientWindowSpec spec;
        spec.title = title;
        spec.geometry = geometry;
        spec.className = className;
        spec.instance = className.toLower();
        return desktop.open(client, spec);
    }

    std::optional<Layout> capture() {
        // Drops cached window data so windows opened since the last read are listed.
        desktop.windows().invalidate();
        return engine->captureCurrentLayout(QStringLiteral("Now"), QStringLiteral("star"));
    }
};

// Returns the first window with that exact title, or nullptr. The pointer is only valid while
// `layout` lives.
const WindowInfo* byTitle(const Layout& layout, const QString& title) {
    for (const WindowInfo& w : layout.windows) {
        if (w.windowTitle == title)
            return &w;
    }
    return nullptr;
}

// A top-level window of this very process, the way any toolkit of ours would make one.
xcb_window_t openOwnWindow(xcb_connection_t* c, xcb_window_t root, XHarness& harness) {
    // Created on the harness's own connection rather than through a test client, so the window
    // comes from this test process itself.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 300, 300, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // WM_CLASS holds instance then class, each NUL-terminated. sizeof counts the array's final
    // terminator, so the second string ends in a NUL too. The class here differs from `ownClass`.
    const char wmClass[] = "tavorin-own\0TavorinOwnProcess";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof(wmClass), wmClass);
    const QByteArray title("own window");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        title.size(), title.constData());
    // The test process's own pid. Since the class does not match `ownClass`, this pid is what the
    // test expects to keep the window out of captures.
    const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, harness.internAtom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Map and flush so the server sees the window before anyone waits for it to be managed.
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

} // namespace

class X11CaptureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every test, so the entry and environment are in place before anything reads
    // the installed applications.
    void initTestCase() {
        QVERIFY(applicationsHome()->isValid());
        // Tavorin's own entry; its program is not the test client, so only windows of the
        // class it names belong to it.
        QDir dir(applicationsHome()->path());
        // Desktop entries are read from the `applications` subdirectory of each data directory.
        QVERIFY(dir.mkpath(QStringLiteral("applications")));
        QFile entry(dir.filePath(QStringLiteral("applications/com.brontel.Tavorin.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Tavorin\nExec=/bin/true\n"
                    "StartupWMClass=" +
                    ownClass.toUtf8() + "\n");
        entry.close();
        // The window manager finds its themes through the same variable.
        qputenv("XDG_DATA_DIRS",
                applicationsHome()->path().toUtf8() + ":/usr/local/share:/usr/share");
        // Points the user data home at a subdirectory this code never creates, so no entries from
        // the real home directory are read.
        qputenv("XDG_DATA_HOME", applicationsHome()->filePath(QStringLiteral("home")).toUtf8());
    }

    // Three windows in two applications. Each saved frame must be the window manager's outer
    // frame, not the client geometry requested at open.
    void ordinaryWindowsWithOuterFramesAndTitles() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        // Each call to client() serves here as a separate application.
        TestClient& alpha = s.desktop.client();
        TestClient& beta = s.desktop.client();
        auto a1 = s.open(alpha, QStringLiteral("Alpha one"), QRect(100, 120, 500, 300));
        auto a2 = s.open(alpha, QStringLiteral("Alpha two"), QRect(700, 400, 400, 350));
        auto b1 = s.open(beta, QStringLiteral("Beta one"), QRect(300, 500, 600, 400),
                         QStringLiteral("Beta"));
        QVERIFY(a1 && a2 && b1);

        LogCapture log;
        const auto layout = s.capture();
        QVERIFY2(layout, qPrintable(s.engine->lastErrorText()));
        QCOMPARE(layout->windows.size(), size_t(3));
        for (auto [window, title] : {std::pair{*a1, "Alpha one"}, std::pair{*a2, "Alpha two"},
                                     std::pair{*b1, "Beta one"}}) {
            const WindowInfo* info = byTitle(*layout, title);
            QVERIFY2(info, title);
            const auto outer = s.desktop.frameWindowRect(window);
            QVERIFY(outer);
            // Compared against the outer frame window's rectangle, which includes the decoration.
            QCOMPARE(info->frame, QRectF(*outer));
            QVERIFY(info->frame.height() > 300); // the title bar is part of it
            QVERIFY(!info->isMinimized && !info->isOtherSpace);
        }
        // The most recently opened window is in front, so its application comes first.
        QCOMPARE(layout->windows[0].windowTitle, std::optional<QString>("Beta one"));
        // With no desktop entry naming the class, the bundle id is 'wmclass.' plus the class.
        QCOMPARE(layout->windows[0].appBundleId, QString("wmclass.Beta"));
        QCOMPARE(byTitle(*layout, "Alpha two")->windowIndex, qint64(1));
        QVERIFY(log.contains("LayoutEngine: Captured 3 windows total (0 minimized, 0 other-Space, "
                             "0 from AX fallback)"));
        // The default session has one monitor.
        QCOMPARE(layout->monitorConfig.displayCount, qint64(1));
    }

    // Both windows stay in the capture but carry flags: one minimized, one on the second desktop.
    void minimizedAndOtherDesktopWindows() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        TestClient& client = s.desktop.client();
        QVERIFY(s.open(client, QStringLiteral("Visible"), QRect(100, 100, 500, 300)));
        ClientWindowSpec minimized;
        minimized.title = QStringLiteral("Tucked away");
        minimized.className = QStringLiteral("Alpha");
        minimized.geometry = QRect(200, 200, 450, 320);
        minimized.minimized = true;
        QVERIFY(s.desktop.open(client, minimized));
        ClientWindowSpec elsewhere = minimized;
        elsewhere.title = QStringLiteral("On desktop two");
        elsewhere.minimized = false;
        // Desktop numbers count from 0, so 1 is the second desktop.
        elsewhere.desktop = 1;
        elsewhere.geometry = QRect(900, 300, 420, 330);
        auto away = s.desktop.client().open(elsewhere);
        QVERIFY(away && s.desktop.harness.waitForManaged(*away, false));

        LogCapture log;
        const auto layout = s.capture();
        QVERIFY(layout);
        const WindowInfo* tucked = byTitle(*layout, "Tucked away");
        QVERIFY(tucked);
        QVERIFY(tucked->isMinimized);
        QVERIFY(log.contains("LayoutEngine: Captured MINIMIZED window - Alpha 'Tucked away'"));
        const WindowInfo* other = byTitle(*layout, "On desktop two");
        QVERIFY(other);
        // `isOtherSpace` is optional, so it is compared as an explicit true.
        QCOMPARE(other->isOtherSpace, std::optional<bool>(true));
        QVERIFY(!other->isMinimized);
        // Only the start is checked, because the line goes on after the title.
        QVERIFY(log.containsPrefix("LayoutEngine: Captured OTHER-SPACE window - Alpha 'On desktop "
                                   "two'"));
    }

    // Every window opened here except 'Kept' must be left out of the capture.
    void windowsThatAreNeverCaptured() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        TestClient& client = s.desktop.client();
        QVERIFY(s.open(client, QStringLiteral("Kept"), QRect(100, 100, 500, 300)));
        // Each in an application of its own, so nothing else makes that application regular.
        struct Odd {
            const char* title;
            const char* type;
            bool skipTaskbar;
            QRect geometry;
            const char* className;
        };
        // Respectively: a dock, a utility window, one hidden from the taskbar, one only 60×60, and
        // one whose class is `ownClass`.
        const Odd odd[] = {
            {"Dock", "dock", false, QRect(0, 0, 1920, 120), "Docky"},
            {"Utility", "utility", false, QRect(300, 300, 400, 300), "Tools"},
            {"Hidden from taskbar", "normal", true, QRect(400, 300, 400, 300), "Quiet"},
            {"Tiny", "normal", false, QRect(500, 500, 60, 60), "Small"},
            {"Ours by name", "normal", false, QRect(600, 300, 400, 300), "TavorinOwn"},
        };
        for (const Odd& o : odd) {
            ClientWindowSpec spec;
            spec.title = QString::fromUtf8(o.title);
            spec.type = QString::fromUtf8(o.type);
            spec.skipTaskbar = o.skipTaskbar;
            spec.geometry = o.geometry;
            spec.className = QString::fromUtf8(o.className);
            spec.instance = spec.className.toLower();
            auto window = s.desktop.client().open(spec);
            QVERIFY2(window, o.title);
            QVERIFY2(s.desktop.harness.waitForManaged(*window, false), o.title);
        }
        // A further window that belongs to this process by pid.
        const xcb_window_t own = openOwnWindow(s.desktop.harness.connection(),
                                               s.desktop.harness.root(), s.desktop.harness);
        QVERIFY(s.desktop.harness.waitForManaged(own, false));

        const auto layout = s.capture();
        QVERIFY(layout);
        QStringList titles;
        for (const WindowInfo& w : layout->windows)
            titles << w.windowTitle.value_or(QString());
        QCOMPARE(titles, QStringList({"Kept"}));
    }

    // The bottom monitor is narrower and shorter than the top one.
    void twoMonitorsGiveTwoDisplays() {
        // A shorter monitor below the primary: only a comparison in one coordinate space
        // puts the lower window on it.
        XHarness::Options options;
        // The root must be 1800 tall to hold both monitors stacked: 1080 + 720.
        options.screenSize = QSize(1920, 1800);
        Session s(options);
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        QVERIFY(s.desktop.harness.setMonitor("*top", QRect(0, 0, 1920, 1080), "screen"));
        QVERIFY(s.desktop.harness.setMonitor("bottom", QRect(0, 1080, 1280, 720), "none"));
        TestClient& client = s.desktop.client();
        QVERIFY(s.open(client, QStringLiteral("Upper"), QRect(100, 100, 500, 300)));
        // y = 1300 lies in the bottom monitor's 1080–1800 band, and x 100–600 lies within its 1280
        // width.
        QVERIFY(s.open(client, QStringLiteral("Lower"), QRect(100, 1300, 500, 300)));

        const auto layout = s.capture();
        QVERIFY(layout);
        const MonitorConfiguration& config = layout->monitorConfig;
        QCOMPARE(config.displayCount, qint64(2));
        QCOMPARE(config.displayIds.size(), size_t(2));
        QVERIFY(config.displayIds[0] != config.displayIds[1]);
        // Resolutions follow the order of the display ids.
        QCOMPARE(config.displayResolutions,
                 (std::optional<std::vector<DisplayResolution>>({{1920, 1080}, {1280, 720}})));
        QCOMPARE(config.displayNames->at(1), QString("bottom"));
        QCOMPARE(byTitle(*layout, "Upper")->displayId, config.displayIds[0]);
        QCOMPARE(byTitle(*layout, "Lower")->displayId, config.displayIds[1]);
    }

    // A window closed between listing and reading its attributes must be skipped rather than fail
    // the whole capture.
    void windowVanishingMidCaptureIsSkipped() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        TestClient& client = s.desktop.client();
        auto stays = s.open(client, QStringLiteral("Stays"), QRect(100, 100, 500, 300));
        auto goes = s.open(client, QStringLiteral("Goes"), QRect(200, 200, 500, 300));
        QVERIFY(stays && goes);
        // Invalidated first so this capture reads the list anew and the hook runs during it.
        s.desktop.windows().invalidate();
        // The hook fires right after the window list is read, closing 'Goes' before its attributes
        // are fetched.
        s.desktop.windows().afterListReadForTesting = [&] { client.close(*goes); };
        const auto layout = s.engine->captureCurrentLayout("Now", "star");
        // Cleared at once, because the hook captures locals by reference.
        s.desktop.windows().afterListReadForTesting = nullptr;
        QVERIFY(layout);
        QCOMPARE(layout->windows.size(), size_t(1));
        QCOMPARE(layout->windows[0].windowTitle, std::optional<QString>("Stays"));
    }

    // Once the X server is killed, capture must return nothing and set this exact error text.
    void deadServerGivesACleanError() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        QVERIFY(s.open(s.desktop.client(), QStringLiteral("Any"), QRect(100, 100, 500, 300)));
        s.desktop.harness.killServer();
        QVERIFY(!s.capture());
        QCOMPARE(s.engine->lastError(), std::optional<QString>("Failed to get window list"));
    }

    void permissionFollowsTheWindowManager() {
        XHarness::Options options;
        // An empty window manager option starts the session with none running.
        options.windowManager = {};
        Session s(options);
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        LogCapture log;
        PermissionsManager permissions(s.desktop.platform->platform(), QUrl(), [](const QUrl&) {});
        // Waits, within QTRY's default timeout, for the status to become denied while no window
        // manager runs.
        QTRY_COMPARE(permissions.accessibilityStatus(), PermissionStatus::denied);
        QVERIFY(s.desktop.harness.startWindowManager({"openbox", "--sm-disable"}));
        // Starting a window manager must turn the status to granted within five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(permissions.accessibilityStatus(), PermissionStatus::granted,
                                  5000);
        // Polling stops once access is granted.
        QVERIFY(!permissions.isPolling());
        // Exactly one 'denied' change is logged: the first report.
        QCOMPARE(log.count("PermissionsManager: Accessibility changed to denied"), 1);
    }
};

QTEST_GUILESS_MAIN(X11CaptureTest)
#include "X11CaptureTest.moc"
