// The X11 window system against a real server and window manager with real client windows.
#include "X11Fixture.h"

#include "support/Log.h"

#include <QCoroTask>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

// Registering ClientWindowSpec as a metatype lets it be a QTest data column.
Q_DECLARE_METATYPE(tavorin::test::ClientWindowSpec)

namespace {

// value() throws on an empty field instead of yielding zero, so a missing coordinate cannot pass
// as 0.
QRectF boundsRect(const ListedWindow& entry) {
    return QRectF(entry.frame->x.value(), entry.frame->y.value(), entry.frame->width.value(),
                  entry.frame->height.value());
}

} // namespace

class X11WindowSystemTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outerFramesIncludeDecorations();
    void windowKinds_data();
    void windowKinds();
    void titlesFollowRenames();
    void applicationsGroupWindowsByClass();
    void windowWithoutPidBelongsToItsApplication();
    void aChangedClassIsSeenSoon();
    void vanishedWindowIsAnErrorNotACrash();
    void deadServerGivesCleanErrors();
    void roundTripsDoNotGrowWithWindows();
    void writingTheReadFrameBackMovesNothing();
    void movingLandsTheOuterFrameExactly_data();
    void movingLandsTheOuterFrameExactly();
    void absurdFramesStayWithinTheScreens_data();
    void absurdFramesStayWithinTheScreens();
    void minimiseAndRestore();
    void activateApplicationRaisesItsWindowsInOrder();
    void laterActivationsTakeTheirTimeFromTheRead();
    void openingAndClosingWindowsAreReported();
};

void X11WindowSystemTest::outerFramesIncludeDecorations() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    ClientWindowSpec spec;
    spec.title = QStringLiteral("Frame check");
    spec.geometry = QRect(200, 150, 500, 350);
    auto window = desktop.open(client, spec);
    QVERIFY(window);

    auto entry = desktop.entry(*window);
    QVERIFY(entry);
    auto frameWindow = desktop.frameWindowRect(*window);
    QVERIFY(frameWindow);
    // The listed frame must equal the manager's frame window geometry, which is read directly from
    // the server through a separate path.
    QCOMPARE(boundsRect(*entry), QRectF(*frameWindow));
    // The decoration is part of the frame.
    QVERIFY(entry->frame->height.value() > 350);
    QCOMPARE(entry->title, std::optional<QString>(QStringLiteral("Frame check")));

    const auto position = desktop.windows().windowPosition(*window);
    const auto size = desktop.windows().windowSize(*window);
    QVERIFY(position.ok() && size.ok());
    // Position and size read one by one must give the same rectangle; with one screen, the
    // primary's origin is the root's.
    QCOMPARE(QRectF(*position.value, *size.value), QRectF(*frameWindow));
}

void X11WindowSystemTest::windowKinds_data() {
    QTest::addColumn<ClientWindowSpec>("spec");
    QTest::addColumn<qint64>("layer");
    QTest::addColumn<ApplicationRole>("policy");
    // onScreen is compared with the listed visible flag, and minimized with windowMinimized, so
    // the two can differ: a window on another desktop is neither visible nor minimised.
    QTest::addColumn<bool>("onScreen");
    QTest::addColumn<bool>("minimized");

    ClientWindowSpec normal;
    QTest::newRow("normal") << normal << qint64(0) << ApplicationRole::Regular << true << false;
    ClientWindowSpec untyped;
    untyped.type = QStringLiteral("none");
    QTest::newRow("no type") << untyped << qint64(0) << ApplicationRole::Regular << true << false;
    ClientWindowSpec dialog;
    dialog.type = QStringLiteral("dialog");
    QTest::newRow("dialog") << dialog << qint64(8) << ApplicationRole::Regular << true << false;
    ClientWindowSpec utility;
    utility.type = QStringLiteral("utility");
    QTest::newRow("utility") << utility << qint64(3) << ApplicationRole::Accessory << true << false;
    ClientWindowSpec dock;
    dock.type = QStringLiteral("dock");
    QTest::newRow("dock") << dock << qint64(20) << ApplicationRole::Accessory << true << false;
    ClientWindowSpec skip;
    skip.skipTaskbar = true;
    // Skipping the taskbar alone makes the application an accessory, though the window's layer
    // stays 0.
    QTest::newRow("skip taskbar") << skip << qint64(0) << ApplicationRole::Accessory << true
                                  << false;
    ClientWindowSpec minimized;
    minimized.minimized = true;
    QTest::newRow("minimised") << minimized << qint64(0) << ApplicationRole::Regular << false
                               << true;
    ClientWindowSpec elsewhere;
    elsewhere.desktop = 2;
    QTest::newRow("other desktop")
        << elsewhere << qint64(0) << ApplicationRole::Regular << false << false;
    ClientWindowSpec sticky;
    // 0xFFFFFFFF is the EWMH desktop value for a window shown on all desktops.
    sticky.desktop = 0xFFFFFFFF;
    QTest::newRow("all desktops") << sticky << qint64(0) << ApplicationRole::Regular << true
                                  << false;
}

void X11WindowSystemTest::windowKinds() {
    QFETCH(ClientWindowSpec, spec);
    QFETCH(qint64, layer);
    QFETCH(ApplicationRole, policy);
    QFETCH(bool, onScreen);
    QFETCH(bool, minimized);

    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    // Every row asks for half opacity; it is compared with a tolerance rather than exactly.
    spec.opacity = 0.5;
    auto window = desktop.open(client, spec);
    QVERIFY(window);
    // A window opened minimised reaches that state after mapping, so the test waits for it before
    // reading.
    if (spec.minimized)
        QVERIFY(waitUntil([&] {
            return desktop.entry(*window) &&
                   desktop.windows().windowMinimized(*window).value == true;
        }));

    auto entry = desktop.entry(*window);
    QVERIFY(entry);
    QCOMPARE(entry->layer, std::optional<qint64>(layer));
    QCOMPARE(entry->visible, std::optional<bool>(onScreen));
    QCOMPARE(entry->pid, std::optional<qint32>(qint32(client.pid())));
    // The X server names the same process at the other end of the window's connection.
    const X11ClientWindow* described =
        desktop.windows().snapshot().window(static_cast<xcb_window_t>(*window));
    QVERIFY(described);
    QCOMPARE(described->identity.connectionPid, std::optional<qint32>(qint32(client.pid())));
    QVERIFY(qAbs(entry->opacity.value() - 0.5) < 1e-6);
    QCOMPARE(desktop.windows().windowMinimized(*window).value, std::optional<bool>(minimized));
    auto application = desktop.windows().application(qint32(client.pid()));
    QVERIFY(application);
    QCOMPARE(application->role, policy);
    // No desktop entry names this class, so the id falls back to "wmclass." followed by the class
    // and the name to the class.
    QCOMPARE(application->appId,
             std::optional<QString>(QStringLiteral("wmclass.Tavorin-test-client")));
    QCOMPARE(application->name, std::optional<QString>(QStringLiteral("Tavorin-test-client")));
}

void X11WindowSystemTest::titlesFollowRenames() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    ClientWindowSpec spec;
    spec.title = QStringLiteral("Before");
    auto window = desktop.open(client, spec);
    QVERIFY(window);
    QCOMPARE(desktop.windows().windowTitle(*window).value,
             std::optional<QString>(QStringLiteral("Before")));
    QVERIFY(client.retitle(*window, QStringLiteral("Après – ünïcode")));
    // Without invalidating, the earlier read could be served and the old title returned.
    desktop.windows().invalidate();
    QCOMPARE(desktop.windows().windowTitle(*window).value,
             std::optional<QString>(QStringLiteral("Après – ünïcode")));
}

void X11WindowSystemTest::applicationsGroupWindowsByClass() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    // Two processes of one application and one process of another.
    TestClient& first = desktop.client();
    TestClient& second = desktop.client();
    TestClient& other = desktop.client();
    ClientWindowSpec spec;
    auto a = desktop.open(first, spec);
    // The open order is a, b, c, then a2, which fixes the expected window order and stacking
    // below.
    auto b = desktop.open(second, spec);
    ClientWindowSpec otherSpec;
    otherSpec.className = QStringLiteral("Other");
    otherSpec.instance = QStringLiteral("other");
    auto c = desktop.open(other, otherSpec);
    auto a2 = desktop.open(first, spec);
    QVERIFY(a && b && c && a2);

    const auto applications = desktop.windows().applications();
    QCOMPARE(applications.size(), size_t(2));
    QCOMPARE(applications[0].appId,
             std::optional<QString>(QStringLiteral("wmclass.Tavorin-test-client")));
    // The application is identified by the process of its first window, the first client's.
    QCOMPARE(applications[0].pid, qint32(first.pid()));
    QCOMPARE(applications[1].appId, std::optional<QString>(QStringLiteral("wmclass.Other")));

    const auto windows = desktop.windows().applicationWindows(qint32(first.pid()));
    QVERIFY(windows.ok());
    // Windows from both processes of the one class are listed under that single application, in
    // the order they were opened.
    QCOMPARE(*windows.value, (std::vector<WindowId>{*a, *b, *a2}));
    // The second process's windows are reported under the application's identifier.
    auto entry = desktop.entry(*b);
    QCOMPARE(entry->pid, std::optional<qint32>(qint32(first.pid())));
    // The second process is not an application of its own; asking for its windows fails as
    // Unreadable.
    QVERIFY(!desktop.windows().application(qint32(second.pid())));
    QCOMPARE(desktop.windows().applicationWindows(qint32(second.pid())).failure,
             WindowFailure::Unreadable);

    // Front-most first: the last opened window is on top.
    desktop.windows().invalidate();
    const auto list = desktop.windows().windowList();
    QVERIFY(list && list->size() == 4);
    QCOMPARE(list->front().id, std::optional<qint64>(*a2));
    // a2 was opened last and is on top; a was opened first and is at the bottom.
    QCOMPARE(list->back().id, std::optional<qint64>(*a));
}

void X11WindowSystemTest::windowWithoutPidBelongsToItsApplication() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    ClientWindowSpec withoutPid;
    withoutPid.noPid = true;
    withoutPid.className = QStringLiteral("Pidless");
    auto lone = desktop.open(client, withoutPid);
    QVERIFY(lone);
    auto entry = desktop.entry(*lone);
    QVERIFY(entry && entry->pid);
    // No process stands for it; it still has an identifier that reaches it.
    QVERIFY(*entry->pid < 0);
    // The negative identifier works as an application key just like a real pid.
    auto application = desktop.windows().application(*entry->pid);
    QVERIFY(application);
    QCOMPARE(application->appId, std::optional<QString>(QStringLiteral("wmclass.Pidless")));
    QCOMPARE(*desktop.windows().applicationWindows(*entry->pid).value,
             std::vector<WindowId>{*lone});

    ClientWindowSpec noClass;
    noClass.noClass = true;
    auto anonymous = desktop.open(client, noClass);
    QVERIFY(anonymous);
    entry = desktop.entry(*anonymous);
    QVERIFY(entry);
    application = desktop.windows().application(*entry->pid);
    // With no class at all, the id falls back to "unknown." followed by the client's process id.
    QCOMPARE(application->appId,
             std::optional<QString>(QStringLiteral("unknown.%1").arg(client.pid())));
}

// Snapshots carry a window's class over from the last read for a while; a window that changes
// its class (some applications do when they switch documents) must still be regrouped soon.
void X11WindowSystemTest::aChangedClassIsSeenSoon() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    auto window = desktop.open(client, ClientWindowSpec{});
    QVERIFY(window);
    // Each call invalidates first, so a carried-over class can only come from the window system
    // and not from a read the test left behind.
    auto bundleOf = [&] {
        desktop.windows().invalidate();
        const auto entry = desktop.entry(*window);
        const auto application =
            entry ? desktop.windows().application(entry->pid.value_or(0)) : std::nullopt;
        return application ? application->appId : std::nullopt;
    };
    QCOMPARE(bundleOf(), std::optional<QString>(QStringLiteral("wmclass.Tavorin-test-client")));

    // xdotool changes the class from outside the client, on the private server.
    QProcess xdotool;
    xdotool.setProcessEnvironment(desktop.harness.environment());
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("set_window"), QStringLiteral("--class"),
                   QStringLiteral("Renamed"), QString::number(*window)});
    QVERIFY(xdotool.waitForFinished(10000) && xdotool.exitCode() == 0);
    // Polled because the old class may be carried over for some reads before the change is seen.
    QVERIFY(waitUntil(
        [&] { return bundleOf() == std::optional<QString>(QStringLiteral("wmclass.Renamed")); }));
}

void X11WindowSystemTest::vanishedWindowIsAnErrorNotACrash() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    auto stays = desktop.open(client, ClientWindowSpec{});
    auto goes = desktop.open(client, ClientWindowSpec{});
    QVERIFY(stays && goes);

    // Gone after the list was read, before the windows were.
    LogCapture log;
    // The hook runs after the window list is read and before the windows are, so the window closes
    // in exactly that gap.
    desktop.windows().afterListReadForTesting = [&] { client.close(*goes); };
    const auto list = desktop.windows().windowList();
    // The hook is cleared at once, so later reads in this test do not close the window again.
    desktop.windows().afterListReadForTesting = nullptr;
    QVERIFY(list);
    // The vanished window is left out of the list; the list itself does not fail.
    QCOMPARE(list->size(), size_t(1));
    QCOMPARE(list->front().id, std::optional<qint64>(*stays));
    QCOMPARE(desktop.windows().windowTitle(*goes).failure, WindowFailure::Unreadable);
    QCOMPARE(desktop.windows().windowSize(*goes).failure, WindowFailure::Unreadable);
    QCOMPARE(*desktop.windows().applicationWindows(qint32(client.pid())).value,
             std::vector<WindowId>{*stays});
    // The id is formatted in lowercase hex without padding, as the log line is expected to name
    // it.
    QVERIFY(log.containsPrefix(
        QStringLiteral("X11WindowSystem: Window 0x%1 went away").arg(*goes, 0, 16)));

    // Gone between a list and a later read.
    QVERIFY(desktop.windows().windowList());
    client.close(*stays);
    QVERIFY(desktop.harness.waitForGone(*stays));
    QTest::qWait(0); // back to the event loop: the next read sees the desktop anew
    QCOMPARE(desktop.windows().windowPosition(*stays).failure, WindowFailure::Unreadable);
    QCOMPARE(desktop.windows().windowMinimized(*stays).failure, WindowFailure::Unreadable);
    // Writing to a gone window must return without crashing; no result is checked for the writes
    // below.
    QCoro::waitFor(desktop.windows().setWindowFrame(*stays, QRectF(0, 0, 300, 300)));
    desktop.windows().raiseWindow(*stays);
    desktop.windows().setWindowMinimized(*stays, true);
}

void X11WindowSystemTest::deadServerGivesCleanErrors() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    auto window = desktop.open(client, ClientWindowSpec{});
    QVERIFY(window);
    const qint32 pid = qint32(client.pid());

    LogCapture log;
    desktop.harness.killServer();
    // Invalidating makes every read below go to the dead server instead of a kept snapshot.
    desktop.windows().invalidate();
    QVERIFY(!desktop.windows().windowList());
    QVERIFY(desktop.windows().applications().empty());
    QCOMPARE(desktop.windows().applicationWindows(pid).failure, WindowFailure::Unreadable);
    QCOMPARE(desktop.windows().windowTitle(*window).failure, WindowFailure::Unreadable);
    QCoro::waitFor(desktop.windows().setWindowFrame(*window, QRectF(0, 0, 300, 300)));
    desktop.windows().activateApplication(pid);
    desktop.windows().unhideApplication(pid);
    // With the connection lost, the screen list is empty and the probe refuses.
    QVERIFY(desktop.platform->screenSource().screens().empty());
    QVERIFY(!desktop.platform->trustProbe().canManageWindows());
    // The log line may arrive after the calls above, so it is polled for.
    QVERIFY(waitUntil(
        [&] { return log.containsPrefix(QStringLiteral("X11Connection: Lost the connection")); }));

    QString error;
    // A new platform on the dead display must fail and fill in the error text.
    QVERIFY(!makeX11Platform(std::make_unique<FixedDesktopEntryIndex>(std::vector<DesktopEntry>{}),
                             &error, desktop.harness.display()));
    QVERIFY(!error.isEmpty());
}

void X11WindowSystemTest::roundTripsDoNotGrowWithWindows() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    // Counters are reset after invalidating, so only the list and application reads are counted.
    auto countTrips = [&] {
        desktop.windows().invalidate();
        desktop.platform->connection().resetCounters();
        desktop.windows().windowList();
        desktop.windows().applications();
        return desktop.platform->connection().roundTrips();
    };
    QVERIFY(desktop.open(client, ClientWindowSpec{}));
    const quint64 withOne = countTrips();
    // The 30 extra windows are opened without waiting for each one; the client list check below
    // waits for all 31 at once.
    for (int i = 0; i < 30; ++i)
        QVERIFY(client.open(ClientWindowSpec{}));
    QVERIFY(waitUntil([&] { return desktop.harness.clientList().size() == 31; }));
    const quint64 withMany = countTrips();
    // Equal counts with 1 and 31 windows show that trips do not grow per window.
    QCOMPARE(withMany, withOne);
    QVERIFY(withOne <= 3);
}

void X11WindowSystemTest::writingTheReadFrameBackMovesNothing() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    ClientWindowSpec spec;
    spec.geometry = QRect(123, 77, 455, 321);
    auto window = desktop.open(client, spec);
    QVERIFY(window);
    const QRect before = *desktop.frameWindowRect(*window);
    const auto position = desktop.windows().windowPosition(*window);
    const auto size = desktop.windows().windowSize(*window);
    // The frame read back is written unchanged; if decoration sizes were added or removed twice,
    // the window would drift.
    QCoro::waitFor(desktop.windows().setWindowFrame(*window, QRectF(*position.value, *size.value)));
    QCOMPARE(*desktop.frameWindowRect(*window), before);
}

void X11WindowSystemTest::movingLandsTheOuterFrameExactly_data() {
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QRectF>("target");
    QTest::newRow("move and resize") << false << QRectF(300, 200, 640, 480);
    QTest::newRow("to the corner") << false << QRectF(0, 0, 200, 150);
    QTest::newRow("partly off screen") << false << QRectF(1800, 900, 400, 300);
    // A maximised window must still land exactly on the asked frame.
    QTest::newRow("maximised window") << true << QRectF(50, 60, 700, 500);
}

void X11WindowSystemTest::movingLandsTheOuterFrameExactly() {
    QFETCH(bool, maximized);
    QFETCH(QRectF, target);
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    ClientWindowSpec spec;
    spec.maximized = maximized;
    auto window = desktop.open(client, spec);
    QVERIFY(window);
    QCoro::waitFor(desktop.windows().setWindowFrame(*window, target));
    // The asked rectangle is the outer frame, decorations included, and must match the frame
    // window exactly.
    QCOMPARE(QRectF(*desktop.frameWindowRect(*window)), target);
    // After invalidating, a fresh read must report the same rectangle the server shows.
    desktop.windows().invalidate();
    QCOMPARE(QRectF(*desktop.windows().windowPosition(*window).value,
                    *desktop.windows().windowSize(*window).value),
             target);
}

void X11WindowSystemTest::absurdFramesStayWithinTheScreens_data() {
    QTest::addColumn<QRectF>("target");
    // Core X geometry carries positions as 16-bit signed values and sizes as 16-bit unsigned
    // values; these numbers do not fit them.
    QTest::newRow("beyond 16 bits") << QRectF(40000, 40000, 70000, 70000);
    QTest::newRow("5e9") << QRectF(5e9, 5e9, 5e9, 5e9);
    // Values near the largest double, one of them negative, which cannot be converted to any
    // integer directly.
    QTest::newRow("1e308") << QRectF(-1e308, 1e308, 1e308, 1e308);
    // The limits of a signed 32-bit integer, with position plus size well beyond them.
    QTest::newRow("32-bit extremes")
        << QRectF(-2147483648.0, 2147483647.0, 2147483647.0, 2147483647.0);
}

// A frame from a crafted file: the client must survive, and nothing beyond the screens is
// asked of the window manager.
void X11WindowSystemTest::absurdFramesStayWithinTheScreens() {
    QFETCH(QRectF, target);
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    auto window = desktop.open(client, ClientWindowSpec{});
    QVERIFY(window);
    QCoro::waitFor(desktop.windows().setWindowFrame(*window, target));
    // The extent of all screens, taken from the window system's own snapshot.
    const QRect screens = desktop.windows().snapshot().screensExtent;
    QVERIFY(!screens.isEmpty());
    const QRect frame = *desktop.frameWindowRect(*window);
    // The frame must be no larger than the screens' extent and must still overlap it.
    QVERIFY2(frame.width() <= screens.width() && frame.height() <= screens.height() &&
                 frame.intersects(screens),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())));
    // A successful retitle shows that the client process still answers after the request.
    QVERIFY(client.retitle(*window, QStringLiteral("still alive")));
    QVERIFY(desktop.harness.windowExists(*window));
}

void X11WindowSystemTest::minimiseAndRestore() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& client = desktop.client();
    auto window = desktop.open(client, ClientWindowSpec{});
    QVERIFY(window);
    // Each read invalidates first, so waiting polls the server rather than a kept answer.
    auto minimized = [&] {
        desktop.windows().invalidate();
        return desktop.windows().windowMinimized(*window).value;
    };
    QCOMPARE(minimized(), std::optional<bool>(false));
    desktop.windows().setWindowMinimized(*window, true);
    // The manager acts on the request later, so the test waits for the change.
    QVERIFY(waitUntil([&] { return minimized() == true; }));
    desktop.windows().setWindowMinimized(*window, false);
    QVERIFY(waitUntil([&] { return minimized() == false; }));
    // Once restored, the listed window is visible again, which may lag the minimised flag.
    QVERIFY(waitUntil([&] { return desktop.entry(*window)->visible == true; }));
}

void X11WindowSystemTest::activateApplicationRaisesItsWindowsInOrder() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    TestClient& mine = desktop.client();
    TestClient& other = desktop.client();
    ClientWindowSpec otherSpec;
    otherSpec.className = QStringLiteral("Other");
    // Opening order lower, upper, hidden, cover puts the other application's window on top before
    // activation.
    auto lower = desktop.open(mine, ClientWindowSpec{});
    auto upper = desktop.open(mine, ClientWindowSpec{});
    auto hidden = desktop.open(mine, ClientWindowSpec{});
    auto cover = desktop.open(other, otherSpec);
    QVERIFY(lower && upper && hidden && cover);
    desktop.windows().setWindowMinimized(*hidden, true);
    QVERIFY(waitUntil([&] {
        desktop.windows().invalidate();
        return desktop.windows().windowMinimized(*hidden).value == true;
    }));

    desktop.windows().activateApplication(qint32(mine.pid()));
    auto order = [&] {
        std::vector<qint64> ids;
        desktop.windows().invalidate();
        const auto list = desktop.windows().windowList();
        for (const ListedWindow& e : list.value_or(std::vector<ListedWindow>{}))
            ids.push_back(*e.id);
        return ids;
    };
    // Polled until upper and lower lead the list in that order, above the other application's
    // window.
    QVERIFY(waitUntil([&] {
        const auto ids = order();
        return ids.size() == 4 && ids[0] == qint64(*upper) && ids[1] == qint64(*lower);
    }));
    QVERIFY(desktop.becomesActive(*upper));
    desktop.windows().invalidate();
    // Activation leaves the minimised window minimised.
    QCOMPARE(desktop.windows().windowMinimized(*hidden).value, std::optional<bool>(true));
}

// Once a process has activated a window, each read of the desktop brings the server's time
// along: the manager takes an activation stamped with it, and the activation adds no trip.
void X11WindowSystemTest::laterActivationsTakeTheirTimeFromTheRead() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    X11WindowSystem& ws = desktop.windows();
    TestClient& first = desktop.client();
    TestClient& second = desktop.client();
    ClientWindowSpec secondSpec;
    secondSpec.className = QStringLiteral("Second");
    auto firstWindow = desktop.open(first, ClientWindowSpec{});
    auto secondWindow = desktop.open(second, secondSpec);
    QVERIFY(firstWindow && secondWindow);
    X11Connection& connection = desktop.platform->connection();
    // The pairs activate first, second, then first again, so each activation follows an earlier
    // one.
    for (auto [pid, window] :
         {std::pair{first.pid(), *firstWindow}, std::pair{second.pid(), *secondWindow},
          std::pair{first.pid(), *firstWindow}}) {
        // What the same read costs without an activation.
        ws.invalidate();
        connection.resetCounters();
        ws.windowMinimized(window);
        const quint64 readTrips = connection.roundTrips();

        ws.invalidate();
        connection.resetCounters();
        ws.activateApplication(qint32(pid));
        const quint64 activationTrips = connection.roundTrips();
        QVERIFY(desktop.becomesActive(window));
        // Only the second window's activation, the first to follow an earlier one, is compared;
        // the first pass is not compared.
        if (window == *secondWindow)
            QCOMPARE(activationTrips, readTrips);
    }
}

// A launched application's window is waited for through these reports, not only by polling.
void X11WindowSystemTest::openingAndClosingWindowsAreReported() {
    X11Desktop desktop;
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    X11WindowSystem& ws = desktop.windows();
    // The window system provides a change reporter, which the spy below needs.
    QVERIFY(ws.windowChanges());
    QSignalSpy changes(ws.windowChanges(), &WindowChanges::changed);
    TestClient& client = desktop.client();
    const auto window = desktop.open(client, ClientWindowSpec{});
    QVERIFY(window);
    // QTRY_VERIFY keeps the event loop running while it waits, so queued reports can arrive.
    QTRY_VERIFY(!changes.isEmpty());
    // Cleared so the check after closing counts only reports that came after it.
    changes.clear();
    QVERIFY(client.close(*window));
    QTRY_VERIFY(!changes.isEmpty());
    // Polled, because the title stays readable from a kept snapshot until the close is seen.
    QTRY_COMPARE(ws.windowTitle(*window).failure, WindowFailure::Unreadable);
}

QTEST_GUILESS_MAIN(X11WindowSystemTest)
#include "X11WindowSystemTest.moc"
