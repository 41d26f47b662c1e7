// Waking from sleep with other displays: a fake login manager on a private system bus reports
// sleep, the displays change while no event says so (as across a suspend), then the wake-up;
// the profile of the new displays gets its layout, once, however often the session wakes or
// unlocks afterwards. Without a login manager or a system bus nothing breaks.
#include "SimResident.h"

#include "app/resident/WakeUps.h"
#include "displays/DisplayProfileManager.h"
#include "platform/dbus/SessionWakeWatch.h"
#include "support/DBusSession.h"
#include "support/Log.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace tavorin;
using namespace tavorin::test;

namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");

// Just enough of logind: the manager's sleep signal and session lookup, and one session.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(sessionPath); }
    QDBusObjectPath GetSession(const QString&) { return QDBusObjectPath(sessionPath); }
Q_SIGNALS:
    void PrepareForSleep(bool start);
};

class FakeLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
Q_SIGNALS:
    void Unlock();
};

Layout deskLayout() {
    ManualClock clock(QDateTime(QDate(2026, 5, 4), QTime(8, 0), QTimeZone::utc()));
    WindowInfo window;
    window.id = QUuid::createUuid();
    window.appBundleId = QStringLiteral("org.example.Editor");
    window.appName = QStringLiteral("Editor");
    window.frame = QRectF(1600, 100, 1200, 800);
    window.displayId = 2;
    MonitorConfiguration docked;
    docked.displayCount = 2;
    docked.displayIds = {1, 2};
    docked.description = QStringLiteral("Docked");
    return Layout::make(QStringLiteral("Desk"), QStringLiteral("display.2"), docked, {window},
                        clock);
}

const Screen laptop{1u, QStringLiteral("Built-in Display"), QRectF(0, 0, 1512, 982), true};
const Screen monitor{2u, QStringLiteral("DELL U2720Q"), QRectF(1512, 0, 2560, 1440), false};

} // namespace

class WakeUpsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void otherDisplaysAfterSleepGetTheirLayoutOnce() {
        DBusSession systemBus;
        QVERIFY(systemBus.start());
        QDBusConnection bus =
            QDBusConnection::connectToBus(systemBus.address(), QStringLiteral("fake-system"));
        FakeLoginManager manager;
        FakeLoginSession session;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                   QDBusConnection::ExportAllContents));
        QVERIFY(bus.registerObject(sessionPath, &session, QDBusConnection::ExportAllContents));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.login1")));

        const Layout desk = deskLayout();
        SimResident resident({desk});
        resident.preferences->setNumber(DisplayProfileManager::delayKey, 0.01);
        resident.daemon->start();
        DisplayProfileManager& displays = resident.daemon->displays();
        // A profile for the docked displays that applies Desk, made while docked.
        resident.desktop.setScreens({laptop, monitor});
        displays.createProfile(QStringLiteral("Docked"), desk.id);
        displays.setAutoApplyEnabled(true);
        resident.desktop.setScreens({laptop});
        displays.handleDisplayReconfiguration(2, 32);
        QTRY_VERIFY(displays.pendingNewFingerprint().has_value());

        LogCapture log;
        SessionWakeWatch watch(bus);
        followWakeUps(watch, displays);
        QSignalSpy ready(&watch, &SessionWakeWatch::ready);
        QVERIFY(ready.wait(10000));
        QCOMPARE(watch.sessionPath(), sessionPath);

        Q_EMIT manager.PrepareForSleep(true);
        QTRY_VERIFY(log.contains(QStringLiteral("Tavorin: Going to sleep")));
        // Docked while asleep: no display event comes.
        resident.desktop.setScreens({laptop, monitor});
        Q_EMIT manager.PrepareForSleep(false);
        QTRY_VERIFY(log.contains(QStringLiteral(
            "DisplayProfileManager: Auto-applying layout 'Desk' for profile 'Docked'")));
        QTRY_VERIFY(displays.currentProfile().has_value());

        // Unlocking, and waking again with the same displays, apply nothing more.
        Q_EMIT session.Unlock();
        QTRY_VERIFY(log.contains(QStringLiteral("Tavorin: Session unlocked")));
        QTRY_COMPARE(log.lines().filter(QStringLiteral("Skipping re-apply")).size(), 1);
        Q_EMIT manager.PrepareForSleep(false);
        QTRY_COMPARE(log.lines().filter(QStringLiteral("Skipping re-apply")).size(), 2);
        QCOMPARE(log.lines().filter(QStringLiteral("Auto-applying layout")).size(), 1);
        bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(bus.name());
    }

    void withoutLoginManagerOrSystemBusNothingBreaks() {
        DBusSession emptyBus;
        QVERIFY(emptyBus.start());
        const QDBusConnection bus =
            QDBusConnection::connectToBus(emptyBus.address(), QStringLiteral("empty-system"));
        LogCapture log;
        {
            SessionWakeWatch watch(bus);
            QSignalSpy ready(&watch, &SessionWakeWatch::ready);
            QVERIFY(ready.wait(10000));
        }
        SessionWakeWatch noBus{QDBusConnection(QStringLiteral("no such bus"))};
        QCOMPARE(log.lines().filter(QStringLiteral("Tavorin: No login manager")).size(), 2);
        QDBusConnection::disconnectFromBus(QStringLiteral("empty-system"));
    }
};

QTEST_GUILESS_MAIN(WakeUpsTest)
#include "WakeUpsTest.moc"
