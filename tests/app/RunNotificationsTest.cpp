// The notification after a run no view shows, against a notification server that lives in the
// test on a private session bus: one per run, each replacing the one before, an "Undo" button
// only where the server shows buttons, and pressing it puts the windows back.
#include "app/resident/RunNotifications.h"
#include "engine/LayoutEngine.h"
#include "platform/dbus/DbusNotifier.h"
#include "platform/sim/SimDesktop.h"
#include "support/Clock.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>

using namespace tavorin;

namespace {

// One Notify call as the fake server recorded it; the application name, icon, hints and timeout
// are dropped.
struct Received {
    quint32 replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
};

} // namespace

// Stands in for the desktop's notification daemon.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The tests set this list; it decides whether the server claims to show buttons ("actions").
    QStringList capabilities;
    std::vector<Received> received;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    // Returns the same id when asked to replace one; otherwise it returns 100 plus the number of
    // calls so far. The first notification is therefore 101, the id the tests expect later
    // notifications to replace and the id the Undo press names.
    quint32 Notify(const QString& /*application*/, quint32 replacesId, const QString& /*icon*/,
                   const QString& summary, const QString& body, const QStringList& actions,
                   const QVariantMap& /*hints*/, qint32 /*timeout*/) {
        received.push_back({replacesId, summary, body, actions});
        return replacesId != 0 ? replacesId : quint32(100 + received.size());
    }
};

// The fake server is registered on its own named connection to the same session bus. Calls from
// the notifier under test therefore travel through the bus, and the server answers them while the
// test waits on the event loop.
class RunNotificationsTest : public QObject {
    Q_OBJECT

    QDBusConnection serverBus{QString()};
    FakeNotificationServer server;

    // One simulated desktop with a window, an engine over it and the notifications.
    struct Bench {
        // The simulated desktop has application P with window "Editor" at (10, 20, 400, 300). The
        // layout saves that window at (500, 200, 400, 300), so the first apply moves it ("1
        // placed") and a second apply finds it already there.
        SimDesktop desktop;
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        LayoutEngine engine{Platform{&desktop, &desktop, &desktop, &desktop}, nullptr, clock};
        DbusNotifier notifier;
        // Read through the lambda on every run, so a test can switch notifications off after the
        // Bench is built.
        bool enabled = true;
        // Declared after the engine, notifier and `enabled`, because members are built in
        // declaration order and this one refers to all three.
        RunNotifications notifications{engine, notifier, [this] { return enabled; }};
        WindowId window = 0;
        Layout layout;

        Bench() {
            engine.setWaitScale(0.01);
            const qint32 pid = desktop.addApplication(
                {.bundleId = QStringLiteral("org.example.P"), .name = QStringLiteral("P")});
            window = desktop.addWindow(
                {.pid = pid, .title = QStringLiteral("Editor"), .frame = QRectF(10, 20, 400, 300)});
            WindowInfo saved;
            saved.id = QUuid::createUuid();
            saved.appBundleId = QStringLiteral("org.example.P");
            saved.appName = QStringLiteral("P");
            saved.windowTitle = QStringLiteral("Editor");
            saved.frame = QRectF(500, 200, 400, 300);
            layout.id = QUuid::createUuid();
            layout.name = QStringLiteral("Deep Work");
            layout.windows = {saved};
        }
        void apply() { QCoro::waitFor(engine.applyLayout(layout, false)); }
        QRectF frame() {
            return QRectF(*desktop.windowPosition(window).value, *desktop.windowSize(window).value);
        }
    };

private Q_SLOTS:
    // Fails unless the test has a session bus. The fake is then exported at the notifier's own
    // path and service name, so the DbusNotifier under test reaches it.
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                  QStringLiteral("notification-server"));
        QVERIFY(
            serverBus.registerObject(DbusNotifier::path, &server, QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(DbusNotifier::service));
    }

    // Each test starts with nothing recorded and a server that shows buttons.
    void init() {
        server.received.clear();
        server.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    }

    void oneNotificationPerRunEachReplacingTheLast_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("server with buttons")
            << QStringList{QStringLiteral("body"), QStringLiteral("actions")}
            << QStringList{QStringLiteral("undo"), QStringLiteral("Undo")};
        QTest::newRow("server without buttons")
            << QStringList{QStringLiteral("body")} << QStringList{};
    }

    // The first run sends a new notification (replacesId 0) with an empty body and the Undo action
    // only when the server lists "actions". The second run reports 0 placed and 1 already in
    // place, and it replaces notification 101.
    void oneNotificationPerRunEachReplacingTheLast() {
        QFETCH(QStringList, capabilities);
        QFETCH(QStringList, actions);
        server.capabilities = capabilities;
        Bench bench;
        bench.apply();
        QVERIFY(QTest::qWaitFor([&] { return server.received.size() == 1; }));
        QCOMPARE(server.received[0].summary, QStringLiteral("'Deep Work' applied: 1 placed"));
        QCOMPARE(server.received[0].body, QString());
        QCOMPARE(server.received[0].actions, actions);
        QCOMPARE(server.received[0].replacesId, 0u);

        // Already in place the second time; the first notification is replaced.
        bench.apply();
        QVERIFY(QTest::qWaitFor([&] { return server.received.size() == 2; }));
        QCOMPARE(server.received[1].summary, QStringLiteral("'Deep Work' applied: 0 placed"));
        QCOMPARE(server.received[1].body, QStringLiteral("1 already in place"));
        QCOMPARE(server.received[1].replacesId, 101u);
    }

    void nothingWhenAViewShowsTheRunOrTheSwitchIsOff_data() {
        QTest::addColumn<bool>("shownByView");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("reportedElsewhere");
        QTest::newRow("shown on the open popup") << true << true << false;
        QTest::newRow("switched off") << false << false << false;
        QTest::newRow("a display profile's run, which it reports") << false << true << true;
    }

    // In each row one hook or the switch suppresses the notification. The frame check shows that
    // the run did take place, so an empty record means no notification was sent, not that no run
    // happened.
    void nothingWhenAViewShowsTheRunOrTheSwitchIsOff() {
        QFETCH(bool, shownByView);
        QFETCH(bool, enabled);
        QFETCH(bool, reportedElsewhere);
        Bench bench;
        bench.enabled = enabled;
        const QUuid shownId = bench.layout.id;
        bench.notifications.setShownByView(
            [&](const QUuid& id) { return shownByView && id == shownId; });
        bench.notifications.setReportedElsewhere(
            [&](const QUuid& id) { return reportedElsewhere && id == shownId; });
        bench.apply();
        QCOMPARE(bench.frame(), bench.layout.windows[0].frame);
        // A notification would be the first call on the server's connection: one round trip
        // through the bus orders after it.
        QDBusMessage ping = QDBusMessage::createMethodCall(
            DbusNotifier::service, DbusNotifier::path, DbusNotifier::interface,
            QStringLiteral("GetCapabilities"));
        const QDBusPendingCall answered = QDBusConnection::sessionBus().asyncCall(ping);
        QVERIFY(QTest::qWaitFor([&] { return answered.isFinished(); }));
        QVERIFY(!answered.isError());
        // The server was reached through the ping, so any notification sent by this run would
        // already be recorded.
        QCOMPARE(server.received.size(), 0u);
    }

    // The server's connection emits ActionInvoked for notification 101 with the key "undo", as a
    // server does when its button is pressed. The window must return to (10, 20, 400, 300), a new
    // notification must replace 101 and report one window put back, and the engine must have
    // nothing left to undo.
    void theUndoButtonPutsTheWindowsBack() {
        Bench bench;
        const QRectF before = bench.frame();
        bench.apply();
        QCOMPARE(bench.frame(), bench.layout.windows[0].frame);
        QVERIFY(QTest::qWaitFor([&] { return server.received.size() == 1; }));

        QDBusMessage pressed = QDBusMessage::createSignal(
            DbusNotifier::path, DbusNotifier::interface, QStringLiteral("ActionInvoked"));
        pressed << 101u << QStringLiteral("undo");
        QVERIFY(serverBus.send(pressed));
        QVERIFY(QTest::qWaitFor([&] { return server.received.size() == 2; }));
        QCOMPARE(bench.frame(), before);
        QCOMPARE(server.received[1].summary, QStringLiteral("'Deep Work' undone: 1 put back"));
        QCOMPARE(server.received[1].replacesId, 101u);
        QVERIFY(!bench.engine.canUndo());
    }
};

QTEST_GUILESS_MAIN(RunNotificationsTest)
#include "RunNotificationsTest.moc"
