// Monitors, coordinates, desktop entries and the trust check on a private X server.
#include "X11Fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <xcb/randr.h>

using namespace tavorin;
using namespace tavorin::test;

class X11ScreensAndTrustTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void monitorsGiveIdsNamesAndFrames_data();
    void monitorsGiveIdsNamesAndFrames();
    void singleScreenWithoutMonitorsSet();
    void trustNeedsARunningEwmhWindowManager();
    void applicationsAreNamedByTheirDesktopEntries();

private:
    // The entries live in this folder for the whole test case, since the environment below points
    // at it before any test runs.
    QTemporaryDir applications_;
};

void X11ScreensAndTrustTest::initTestCase() {
    // GIO reads the XDG folders once per process: point them at entries made here.
    QVERIFY(applications_.isValid());
    qputenv("XDG_DATA_DIRS", applications_.path().toLocal8Bit());
    // The home data folder is a path inside the temporary folder that nothing writes, so only the
    // two entries written here can be found.
    qputenv("XDG_DATA_HOME", applications_.filePath(QStringLiteral("home")).toLocal8Bit());
    // The last argument is expected to match the test client's class, so this entry is found
    // through the window's class.
    QVERIFY(writeDesktopEntry(applications_.path(), QStringLiteral("org.example.TestClient"),
                              QStringLiteral("Test Client"),
                              QStringLiteral("Tavorin-test-client")));
    // This entry matches no class; the toolkit test window names it by its GTK application id
    // instead.
    QVERIFY(writeDesktopEntry(applications_.path(), QStringLiteral("org.example.Gtk"),
                              QStringLiteral("Gtk App"), QStringLiteral("NoSuchClass")));
}

void X11ScreensAndTrustTest::monitorsGiveIdsNamesAndFrames_data() {
    // The rows swap which monitor carries the leading "*", which marks the primary monitor in the
    // name given to setMonitor.
    QTest::addColumn<bool>("rightIsPrimary");
    QTest::newRow("left primary") << false;
    QTest::newRow("right primary") << true;
}

void X11ScreensAndTrustTest::monitorsGiveIdsNamesAndFrames() {
    QFETCH(bool, rightIsPrimary);
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    // Left holds Xvfb's one output; Right has none. Right is shorter and lower.
    const QRect left(0, 0, 1000, 1080);
    const QRect right(1000, 200, 920, 600);
    // "screen" gives Left the one output Xvfb has; "none" leaves Right without any output.
    QVERIFY(desktop.harness.setMonitor(rightIsPrimary ? QStringLiteral("Left")
                                                      : QStringLiteral("*Left"),
                                       left, QStringLiteral("screen")));
    QVERIFY(desktop.harness.setMonitor(rightIsPrimary ? QStringLiteral("*Right")
                                                      : QStringLiteral("Right"),
                                       right, QStringLiteral("none")));

    xcb_connection_t* c = desktop.harness.connection();
    // The id of the single RandR output is read here to compare with the number Left reports.
    auto* resources = xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, desktop.harness.root()), nullptr);
    QVERIFY(resources && xcb_randr_get_screen_resources_current_outputs_length(resources) == 1);
    const quint32 output = *xcb_randr_get_screen_resources_current_outputs(resources);
    free(resources);
    // Right has no output, so the number it must report is the atom interned for its name.
    const quint32 rightAtom = desktop.harness.internAtom("Right");

    const std::vector<Screen> screens = desktop.platform->screenSource().screens();
    // The primary screen comes first in both rows.
    QCOMPARE(screens.size(), size_t(2));
    const Screen& first = screens[0];
    const Screen& second = screens[1];
    if (!rightIsPrimary) {
        QCOMPARE(first.name, QStringLiteral("Left"));
        QCOMPARE(first.number, std::optional<quint32>(output));
        QCOMPARE(first.frame, QRectF(0, 0, 1000, 1080));
        QCOMPARE(second.name, QStringLiteral("Right"));
        QCOMPARE(second.number, std::optional<quint32>(rightAtom));
        // 1080 - (200 + 600): y grows upwards from the primary's lower edge.
        QCOMPARE(second.frame, QRectF(1000, 280, 920, 600));
    } else {
        QCOMPARE(first.name, QStringLiteral("Right"));
        QCOMPARE(first.number, std::optional<quint32>(rightAtom));
        // With Right primary, it sits at the origin at its own size, 920 by 600.
        QCOMPARE(first.frame, QRectF(0, 0, 920, 600));
        QCOMPARE(second.name, QStringLiteral("Left"));
        // Left's x is 0 - 1000 = -1000; its lower edge at 1080 lies 280 below Right's at 200 + 600
        // = 800, and with y growing upwards that gives -280.
        QCOMPARE(second.frame, QRectF(-1000, -280, 1000, 1080));
    }
    QVERIFY(!first.builtIn && !second.builtIn);

    // Window coordinates count from the primary's top-left corner.
    TestClient& client = desktop.client();
    auto window = desktop.open(client, ClientWindowSpec{});
    QVERIFY(window);
    const QRect rootFrame = *desktop.frameWindowRect(*window);
    // The origin is the primary's top-left in root coordinates: (1000, 200) when Right is primary,
    // (0, 0) otherwise.
    const QPoint origin = rightIsPrimary ? right.topLeft() : left.topLeft();
    QCOMPARE(*desktop.windows().windowPosition(*window).value,
             QPointF(rootFrame.topLeft() - origin));
}

void X11ScreensAndTrustTest::singleScreenWithoutMonitorsSet() {
    XHarness::Options options;
    // No monitors are set here, so the screen comes from Xvfb's output alone.
    options.screenSize = QSize(1280, 800);
    X11Desktop desktop(options);
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    const std::vector<Screen> screens = desktop.platform->screenSource().screens();
    QCOMPARE(screens.size(), size_t(1));
    QCOMPARE(screens[0].name, QStringLiteral("screen"));
    QCOMPARE(screens[0].frame, QRectF(0, 0, 1280, 800));
    // Even without a monitor, the screen carries a nonzero number.
    QVERIFY(screens[0].number && *screens[0].number != 0);
}

void X11ScreensAndTrustTest::trustNeedsARunningEwmhWindowManager() {
    XHarness::Options options;
    // With the window manager cleared, the desktop starts without any manager, and the probe must
    // refuse.
    options.windowManager.clear();
    X11Desktop desktop(options);
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    X11TrustProbe& probe = desktop.platform->trustProbe();
    QVERIFY(!probe.canManageWindows());

    QVERIFY2(desktop.harness.startWindowManager(
                 {QStringLiteral("openbox"), QStringLiteral("--sm-disable")}),
             qPrintable(desktop.harness.errorText()));
    QVERIFY(probe.canManageWindows());

    // From another thread, on its own connection.
    bool fromWorker = false;
    // join() returns before fromWorker is read, so the check does not race the worker.
    std::thread worker([&] { fromWorker = probe.canManageWindows(); });
    worker.join();
    QVERIFY(fromWorker);

    // A manager that died leaves its check property behind; it must not count.
    desktop.harness.stopWindowManager();
    // Polled because the probe may still see the manager for a moment after it is stopped.
    QVERIFY(waitUntil([&] { return !probe.canManageWindows(); }));
    // The check property is still set on the root, so the refusal above does not come from the
    // property being gone.
    QVERIFY(
        !desktop.harness
             .cardinalsProperty(desktop.harness.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW)
             .empty());

    // No server answers on this display, and the probe must answer false instead of failing.
    X11TrustProbe nowhere(QStringLiteral(":9999"));
    QVERIFY(!nowhere.canManageWindows());
}

void X11ScreensAndTrustTest::applicationsAreNamedByTheirDesktopEntries() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    // Three clients exercise the three ways an application can be named: by class, by GTK
    // application id and by the program it runs.
    TestClient& byClass = desktop.client();
    TestClient& byToolkit = desktop.client();
    TestClient& byProgram = desktop.client();
    auto classWindow = desktop.open(byClass, ClientWindowSpec{});
    ClientWindowSpec gtk;
    gtk.className = QStringLiteral("Gtk-app");
    gtk.gtkApplicationId = QStringLiteral("org.example.Gtk");
    auto toolkitWindow = desktop.open(byToolkit, gtk);
    ClientWindowSpec unnamed;
    unnamed.className = QStringLiteral("Unmatched");
    unnamed.instance = QStringLiteral("unmatched");
    auto programWindow = desktop.open(byProgram, unnamed);
    QVERIFY(classWindow && toolkitWindow && programWindow);

    // A window whose entry has no pid is looked up with pid 0.
    auto application = [&](xcb_window_t window) {
        auto entry = desktop.entry(window);
        return entry ? desktop.windows().application(entry->pid.value_or(0)) : std::nullopt;
    };
    QCOMPARE(application(*classWindow)->appId.value_or(QString()),
             QStringLiteral("org.example.TestClient"));
    QCOMPARE(application(*classWindow)->name.value_or(QString()), QStringLiteral("Test Client"));
    QCOMPARE(application(*toolkitWindow)->appId.value_or(QString()),
             QStringLiteral("org.example.Gtk"));
    QCOMPARE(application(*toolkitWindow)->name.value_or(QString()), QStringLiteral("Gtk App"));
    // Both entries run the test client's program; the first by id wins, and the window
    // joins that application, whose identifier is its first window's process.
    QCOMPARE(application(*programWindow)->appId.value_or(QString()),
             QStringLiteral("org.example.Gtk"));
    QCOMPARE(application(*programWindow)->pid, qint32(byToolkit.pid()));
    // The application's windows are listed in the order they were opened.
    QCOMPARE(*desktop.windows().applicationWindows(qint32(byToolkit.pid())).value,
             (std::vector<WindowId>{*toolkitWindow, *programWindow}));
}

QTEST_GUILESS_MAIN(X11ScreensAndTrustTest)
#include "X11ScreensAndTrustTest.moc"
