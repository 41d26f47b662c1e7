// Notifications over a private session bus, against a small notification service that lives
// in the test, and without any service at all.
#include "platform/dbus/DbusNotifier.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

using namespace tavorin;

namespace {

// One Notify call as the service saw it, keeping only the arguments the tests check; the icon and
// actions are dropped.
struct Received {
    QString application;
    quint32 replacesId = 0;
    QString summary;
    QString body;
    QVariantMap hints;
    qint32 timeout = 0;
};

} // namespace

// Stands in for the desktop's notification daemon.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // What GetCapabilities answers; starts as plain text only and cleanup resets it, so a row that
    // adds "body-markup" does not carry over into later tests.
    QStringList capabilities{QStringLiteral("body")};
    std::vector<Received> received;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    // Exported under the org.freedesktop.Notifications interface named by the class info above;
    // records every call and returns the running count as the notification id, so the first call
    // gets 1.
    quint32 Notify(const QString& application, quint32 replacesId, const QString& /*icon*/,
                   const QString& summary, const QString& body, const QStringList& /*actions*/,
                   const QVariantMap& hints, qint32 timeout) {
        received.push_back({application, replacesId, summary, body, hints, timeout});
        return static_cast<quint32>(received.size());
    }
};

class DbusNotifierTest : public QObject {
    Q_OBJECT
private:
    // Starts as an unconnected connection with an empty name; initTestCase replaces it with a
    // second, named connection to the session bus, and the service is registered on that one.
    QDBusConnection serviceBus{QString()};
    NotificationService service;

    // Exports the service's slots at the notifier's object path and claims the notifier's bus
    // name; both must succeed before a post can reach it.
    void registerService() {
        QVERIFY(serviceBus.registerObject(DbusNotifier::path, &service,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService(DbusNotifier::service));
    }

private Q_SLOTS:
    void initTestCase() {
        // Needs a session bus, so the test is run on a private one rather than on the user's
        // desktop bus.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                   QStringLiteral("notification-service"));
        QVERIFY(serviceBus.isConnected());
    }

    // Runs after each test function: releasing the name and path is what leaves
    // missingServiceIsAnError, which never registers, with no service to reach.
    void cleanup() {
        serviceBus.unregisterService(DbusNotifier::service);
        serviceBus.unregisterObject(DbusNotifier::path);
        service.received.clear();
        service.capabilities = {QStringLiteral("body")};
    }

    // The body goes through unchanged unless the capabilities include "body-markup"; then &, < and
    // > are escaped, as the third row's expected text shows.
    void arrivesWithItsTexts_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("delivered");
        const QString plain = QStringLiteral("Applied 'Work' — Desk detected");
        const QString marked = QStringLiteral("2 display(s): A&B <4K> + Built-in");
        QTest::newRow("plain text server") << QStringList{QStringLiteral("body")} << plain << plain;
        QTest::newRow("plain server keeps special characters")
            << QStringList{QStringLiteral("body")} << marked << marked;
        QTest::newRow("markup server gets them escaped")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")} << marked
            << QStringLiteral("2 display(s): A&amp;B &lt;4K&gt; + Built-in");
    }

    void arrivesWithItsTexts() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, delivered);
        service.capabilities = capabilities;
        registerService();
        DbusNotifier notifier;
        // waitFor runs the event loop until the post finishes; an empty optional means delivered,
        // otherwise it holds the error text.
        const auto error = QCoro::waitFor(
            notifier.post({QStringLiteral("tavorin.autoApply.0F6B1D2E-0000-4000-8000-000000000001"),
                           QStringLiteral("Layout Applied"), body}));
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(service.received.size(), 1u);
        const Received& r = service.received[0];
        QCOMPARE(r.application, QStringLiteral("Tavorin"));
        // 0 asks for a new notification rather than replacing one, and the -1 timeout below leaves
        // the duration to the server.
        QCOMPARE(r.replacesId, 0u);
        QCOMPARE(r.summary, QStringLiteral("Layout Applied"));
        QCOMPARE(r.body, delivered);
        // The identifier given to post travels as a hint, not as the notification's id.
        QCOMPARE(r.hints.value(DbusNotifier::identifierHint).toString(),
                 QStringLiteral("tavorin.autoApply.0F6B1D2E-0000-4000-8000-000000000001"));
        QCOMPARE(r.hints.value(QStringLiteral("suppress-sound")).toBool(), true);
        QCOMPARE(r.timeout, -1);
    }

    void missingServiceIsAnError() {
        DbusNotifier notifier;
        // No service holds the name here, so the call fails and the error must name the service it
        // looked for.
        const auto error = QCoro::waitFor(notifier.post(
            {QStringLiteral("tavorin.newConfig.X"), QStringLiteral("New Display Configuration"),
             QStringLiteral("1 display(s): A. Open Tavorin to save as a profile.")}));
        QVERIFY(error);
        QVERIFY2(error->contains(QStringLiteral("org.freedesktop.Notifications")),
                 qPrintable(*error));
    }

    void missingBusIsAnError() {
        // A connection by a name that was never opened is not connected, and the notifier reports
        // that as a missing session bus.
        DbusNotifier notifier(QDBusConnection(QStringLiteral("never connected")));
        const auto error = QCoro::waitFor(
            notifier.post({QStringLiteral("id"), QStringLiteral("t"), QStringLiteral("b")}));
        QVERIFY(error);
        QVERIFY(error->startsWith(QStringLiteral("no session bus")));
    }
};

QTEST_GUILESS_MAIN(DbusNotifierTest)
#include "DbusNotifierTest.moc"
