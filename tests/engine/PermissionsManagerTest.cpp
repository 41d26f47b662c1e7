// The permission monitor on the simulated trust flag: what it publishes, when it polls, and
// that the trust read happens off the main thread.
#include "engine/PermissionsManager.h"
#include "platform/sim/SimDesktop.h"
#include "support/Log.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace tavorin;

namespace {

// Expected log lines, compared exactly and in order with what the manager logs.
const QString starting = "PermissionsManager: Starting permission polling (every 1s)";
const QString stopping = "PermissionsManager: Stopping permission polling";
const QString granted = "PermissionsManager: Accessibility changed to GRANTED";
const QString denied = "PermissionsManager: Accessibility changed to denied";
const QUrl helpPage = QUrl::fromLocalFile("/usr/share/tavorin/help/session-requirements.html");

// The simulated desktop plays every platform role, and opened records the URLs the manager asks to
// open instead of opening them.
struct Monitor {
    SimDesktop sim;
    QList<QUrl> opened;
    std::unique_ptr<PermissionsManager> manager;

    explicit Monitor(bool trusted, QUrl page = helpPage) {
        // Trust is set before the manager exists because construction already starts the first
        // read and the polling.
        sim.setTrusted(trusted);
        manager =
            std::make_unique<PermissionsManager>(Platform{&sim, &sim, &sim, &sim, nullptr, &sim},
                                                 page, [this](const QUrl& url) { opened << url; });
    }
};

// Records the thread of every read.
class ThreadRecordingProbe : public TrustProbe {
public:
    // Records whether each read runs on the application thread and counts the reads; the answer is
    // always trusted.
    bool canManageWindows() const override {
        onMainThread = QThread::currentThread() == qApp->thread();
        ++reads;
        return true;
    }
    // Atomic because the read runs on another thread while the test reads them, and mutable
    // because the override is const.
    mutable std::atomic<bool> onMainThread{true};
    mutable std::atomic<int> reads{0};
};

} // namespace

class PermissionsManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startGranted() {
        LogCapture log;
        Monitor m(true);
        QCOMPARE(m.manager->accessibilityStatus(), PermissionStatus::unknown);
        // Polling has started while the status is still unknown.
        QVERIFY(m.manager->isPolling()); // the first read has not come back yet
        QTRY_COMPARE(m.manager->accessibilityStatus(), PermissionStatus::granted);
        QVERIFY(!m.manager->isPolling());
        // Once granted, polling stops at once, so exactly three lines appear.
        QCOMPARE(log.lines(), QStringList({starting, granted, stopping}));
    }

    void startDeniedThenGranted() {
        LogCapture log;
        Monitor m(false);
        QTRY_COMPARE(m.manager->accessibilityStatus(), PermissionStatus::denied);
        // The timer keeps reading every second; equal answers change nothing.
        QTRY_VERIFY_WITH_TIMEOUT(m.sim.trustReads() >= 3, 5000);
        QCOMPARE(log.lines(), QStringList({starting, denied}));
        QVERIFY(m.manager->isPolling());

        // Created after the first answer, so it counts only the change from denied to granted.
        QSignalSpy changed(m.manager.get(), &PermissionsManager::accessibilityStatusChanged);
        m.sim.setTrusted(true);
        // 2500 ms leaves room for more than two ticks of the one-second poll.
        QTRY_COMPARE_WITH_TIMEOUT(m.manager->accessibilityStatus(), PermissionStatus::granted,
                                  2500);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!m.manager->isPolling());
        QCOMPARE(log.lines(), QStringList({starting, denied, granted, stopping}));
    }

    void withdrawnPermissionIsSeenOnActivationWithoutPolling() {
        LogCapture log;
        Monitor m(true);
        QTRY_COMPARE(m.manager->accessibilityStatus(), PermissionStatus::granted);
        m.sim.setTrusted(false);
        // Activation alone triggers a read; the withdrawal is noticed even though no timer runs.
        m.sim.becomeActive();
        QTRY_COMPARE(m.manager->accessibilityStatus(), PermissionStatus::denied);
        QVERIFY(!m.manager->isPolling());

        // Opening the page starts polling again, once.
        m.manager->openSystemSettings();
        m.manager->openSystemSettings();
        QVERIFY(m.manager->isPolling());
        // The starting line appears twice in all: once at construction and once for the first
        // call; the second call finds the timer running.
        QCOMPARE(log.count(starting), 2);
        // Every call opens the page, even when polling is already on.
        QCOMPARE(m.opened, QList<QUrl>({helpPage, helpPage}));
    }

    void openSystemSettings_data() {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QUrl>("page");
        QTest::addColumn<int>("opened");
        QTest::addColumn<bool>("polling");
        QTest::newRow("granted: opens, no polling") << true << helpPage << 1 << false;
        QTest::newRow("denied: opens, keeps one timer") << false << helpPage << 1 << true;
        // With an empty page nothing is opened, yet denied status still keeps the timer.
        QTest::newRow("page missing: polling rule still applies") << false << QUrl() << 0 << true;
    }
    void openSystemSettings() {
        QFETCH(bool, trusted);
        QFETCH(QUrl, page);
        QFETCH(int, opened);
        QFETCH(bool, polling);
        Monitor m(trusted, page);
        // Waits for the first answer so the polling state is settled before the call under test.
        QTRY_VERIFY(m.manager->accessibilityStatus() != PermissionStatus::unknown);
        LogCapture log;
        m.manager->openSystemSettings();
        QCOMPARE(m.opened.size(), opened);
        QCOMPARE(m.manager->isPolling(), polling);
        QVERIFY(!log.contains(starting)); // a running timer is never doubled
    }

    // The help button does what the desktop in use needs: the help page at that desktop's
    // section, or on GNOME asking the shell to run the extension again.
    void theHelpMatchesTheDesktop_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("enablesExtension");
        QTest::addColumn<QList<QUrl>>("opened");
        QUrl sway = helpPage;
        sway.setFragment(QStringLiteral("sway"));
        QUrl x11 = helpPage;
        x11.setFragment(QStringLiteral("x11"));
        QTest::newRow("Sway") << "sway" << false << QList<QUrl>{sway};
        QTest::newRow("X11") << "x11" << false << QList<QUrl>{x11};
        QTest::newRow("GNOME without its extension") << "gnome" << true << QList<QUrl>{};
    }
    void theHelpMatchesTheDesktop() {
        QFETCH(QString, section);
        QFETCH(bool, enablesExtension);
        QFETCH(QList<QUrl>, opened);
        Monitor m(false);
        // The report builds its answer from this row's data; the captured locals live until the
        // test function returns.
        m.sim.setAccessReport([&](bool reachable) {
            DesktopAccess access;
            access.windowsReachable = reachable;
            access.helpSection = section;
            access.action =
                enablesExtension ? DesktopAction::EnableGnomeExtension : DesktopAction::OpenHelp;
            return access;
        });
        QTRY_COMPARE(m.manager->accessibilityStatus(), PermissionStatus::denied);
        m.manager->openSystemSettings();
        QCOMPARE(m.opened, opened);
        // The extension action is taken only in the GNOME row, and in that row no page is opened.
        QCOMPARE(m.sim.accessActionsTaken(), enablesExtension ? 1 : 0);
        QVERIFY(m.manager->isPolling()); // until the desktop answers
    }

    void stopPollingWithoutTimerLogsNothing() {
        Monitor m(true);
        QTRY_VERIFY(!m.manager->isPolling());
        LogCapture log;
        // Calling stopPolling when no timer runs must not write the stopping line.
        m.manager->stopPolling();
        QVERIFY(log.lines().isEmpty());
    }

    void trustIsReadOffTheMainThread() {
        ThreadRecordingProbe probe;
        // Only the trust probe is supplied; the other platform roles are null.
        PermissionsManager manager(Platform{nullptr, nullptr, nullptr, &probe}, QUrl(),
                                   [](const QUrl&) {});
        QTRY_COMPARE(manager.accessibilityStatus(), PermissionStatus::granted);
        // One read only, because a granted answer stops polling before the timer fires again.
        QCOMPARE(probe.reads.load(), 1);
        QVERIFY(!probe.onMainThread);
    }

    void discardedWhileReadingIsSafe() {
        SimDesktop sim;
        auto manager = std::make_unique<PermissionsManager>(Platform{&sim, &sim, &sim, &sim},
                                                            QUrl(), [](const QUrl&) {});
        // Starts reads that are still pending when the manager is destroyed.
        sim.becomeActive();
        manager.reset(); // waits for the reads; their answers find nobody to tell
        sim.becomeActive();
        // Lets any queued answers arrive after destruction; the test passes if nothing crashes and
        // the reads ran.
        QTest::qWait(50);
        QVERIFY(sim.trustReads() >= 1);
    }
};

QTEST_GUILESS_MAIN(PermissionsManagerTest)
#include "PermissionsManagerTest.moc"
