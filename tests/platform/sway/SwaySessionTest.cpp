// Opening the Sway desktop: a session when the socket answers, a readable reason when it
// does not, and the desktop marked unavailable once the compositor goes away.
#include "SwayHarness.h"

#include "platform/sway/SwaySession.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

// Only the last test needs a running compositor. The first two check how openSwaySession fails
// without one, so they run even where the sway programs are missing.
class SwaySessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One path that does not exist and one that exists but is a device file rather than a socket;
    // both must give no session and a non-empty error text.
    void noCompositorNoSession_data() {
        QTest::addColumn<QString>("socket");
        QTest::newRow("no such socket") << QStringLiteral("/nonexistent/sway-ipc.sock");
        QTest::newRow("not a socket") << QStringLiteral("/dev/null");
    }
    void noCompositorNoSession() {
        QFETCH(QString, socket);
        // QCoro::waitFor runs the event loop until the coroutine returns, so its result can be
        // checked in line.
        const OpenedDesktop opened = QCoro::waitFor(openSwaySession(socket));
        QVERIFY(!opened.session);
        QVERIFY(!opened.error.isEmpty());
    }

    void noSocketInTheEnvironment() {
        // With both variables cleared, openSwaySession() called without a path has nothing to
        // connect to, and its error text is compared word for word.
        qunsetenv("SWAYSOCK");
        qunsetenv("I3SOCK");
        const OpenedDesktop opened = QCoro::waitFor(openSwaySession());
        QVERIFY(!opened.session);
        QCOMPARE(opened.error, QStringLiteral("no IPC socket (SWAYSOCK and I3SOCK are not set)"));
    }

    void sessionOverTheSocket() {
        if (const QString missing = SwayHarness::missingPrograms(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("sway tests skipped, ") + missing));
        auto harness = std::make_unique<SwayHarness>();
        QVERIFY2(harness->start(), qPrintable(harness->errorText()));
        // The socket is given through SWAYSOCK rather than as an argument, so the environment
        // lookup is what finds the compositor.
        qputenv("SWAYSOCK", harness->socketPath().toUtf8());
        OpenedDesktop opened = QCoro::waitFor(openSwaySession());
        QVERIFY2(opened.session, qPrintable(opened.error));
        DesktopSession& session = *opened.session;
        QCOMPARE(session.desktopName(), QStringLiteral("Sway"));
        QVERIFY(session.available());
        QVERIFY(session.trust().canManageWindows());
        QCOMPARE(session.screens().screens().size(), size_t(2));
        QVERIFY(session.windows().windowList().has_value());

        // The compositor goes away: the desktop is unavailable, and nothing crashes.
        harness.reset();
        // opened still owns the session. qWaitFor polls, running events, until available() turns
        // false or its default five seconds pass.
        QVERIFY(QTest::qWaitFor([&] { return !session.available(); }));
        QVERIFY(!session.windows().windowList().has_value());
        QVERIFY(!session.trust().canManageWindows());
        // A hotkey asked of the session after the compositor is gone must come back with the
        // Unavailable status.
        QCOMPARE(session.hotkeys().registerHotkey(1, 37, HotkeyService::superMask).status,
                 HotkeyService::Status::Unavailable);
    }
};

QTEST_GUILESS_MAIN(SwaySessionTest)
#include "SwaySessionTest.moc"
