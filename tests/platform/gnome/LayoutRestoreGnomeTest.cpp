// Saving and restoring a layout on a real headless GNOME Shell through Tavorin's extension and
// the layout engine: GTK4 windows on Wayland and on Xwayland, on both monitors, one minimised
// and one on another workspace, are scrambled and come back exactly; a frame Mutter keeps
// elsewhere is reported where it really is; other programs are refused.
#include "GnomeShellFixture.h"

#include "engine/LayoutEngine.h"
#include "platform/gnome/GnomeSession.h"
#include "support/Clock.h"

#include <QCoroTask>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

using Backend = GnomeShellFixture::Backend;

// One test window: where it is saved and where the scramble puts it.
struct Case {
    QString appId;
    QString title;
    Backend backend;
    QRect saved; // top-left space
    bool minimized;
    qint64 desktop; // from 0; allDesktops on the second monitor (workspaces only on primary)
    QRect scrambled;
};

// Formats a rectangle as "x,y wxh" for the result table and failure messages; for example
// QRect(37, 83, 411, 263) prints as "37,83 411x263".
QString text(const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Scans the session's model for a window whose title matches exactly. If several match, the first
// in model order wins. Every slot uses its own titles, so the match is the window that slot
// opened.
std::optional<WindowId> windowTitled(const GnomeWindowSystem& windows, const QString& title) {
    for (const GnomeWindow* w : windows.model().windows())
        if (w->title == title)
            return w->id;
    // The window is not in the model yet; callers poll until it is.
    return std::nullopt;
}

} // namespace

// One shell and one session are created in initTestCase and shared by every slot. Windows from
// earlier slots stay open, which is why each slot's titles differ.
class LayoutRestoreGnomeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GnomeShellFixture> shell_;
    // Reset before shell_ in cleanupTestCase, so the session ends while the shell and its bus
    // still run.
    std::unique_ptr<GnomeSession> session_;

    // Starts a client of the given backend, then polls the session's model for up to 30 s. Returns
    // the new window's id, or 0 if it never appeared. Callers check for 0 with QVERIFY.
    WindowId open(const QString& appId, const QString& title, Backend backend) {
        shell_->openWindow(appId, QSize(300, 200), title, backend);
        std::optional<WindowId> found;
        const bool shown = QTest::qWaitFor(
            [&] { return (found = windowTitled(session_->windows(), title)).has_value(); }, 30000);
        if (!shown)
            qWarning("window '%s' did not appear", qPrintable(title));
        return found.value_or(0);
    }

private Q_SLOTS:
    // Skips the whole class when the machine lacks what the fixture needs. Otherwise it starts a
    // shell with default options and opens a session on its bus. The desktop-entry index is empty,
    // so windows are matched without installed entries.
    void initTestCase() {
        const QString missing = GnomeShellFixture::missingPieces();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("GNOME tests skipped: ") + missing));
        shell_ = std::make_unique<GnomeShellFixture>();
        QVERIFY2(shell_->start(), qPrintable(shell_->errorText()));
        OpenedGnomeSession opened = QCoro::waitFor(startGnomeSession(
            shell_->bus(), std::make_unique<FixedDesktopEntryIndex>(std::vector<DesktopEntry>{})));
        QVERIFY2(opened.session, qPrintable(opened.error));
        // Held by the test object so it outlives this slot and serves every later one.
        session_ = std::move(opened.session);
    }
    void cleanupTestCase() {
        session_.reset();
        shell_.reset();
    }

    void seesBothMonitorsPrimaryFirst() {
        const std::vector<Screen> screens = session_->screens().screens();
        QCOMPARE(screens.size(), size_t(2));
        // The primary monitor comes first, at the origin, at 1280x800.
        QCOMPARE(screens[0].frame, QRectF(0, 0, 1280, 800));
        // Beside the primary, top edges aligned: in bottom-left space its bottom is 32 higher.
        QCOMPARE(screens[1].frame, QRectF(1280, 32, 1024, 768));
        // Polls a fresh screens() call rather than the copy above, until the second screen's name
        // no longer starts with "Monitor-".
        QVERIFY(QTest::qWaitFor([&] {
            return !session_->screens().screens()[1].name.startsWith(QLatin1String("Monitor-"));
        }));
        // Each screen gets its own number even when the names are read late.
        QVERIFY(screens[0].number != screens[1].number);
    }

    void scrambledDesktopIsRestoredExactly() {
        GnomeWindowSystem& windows = session_->windows();
        // Waits until the session reports four workspaces, so workspace 1, used by the Gamma case,
        // exists before windows are moved there.
        QVERIFY(QTest::qWaitFor([&] { return windows.desktopCount() == 4; }));
        // The Alpha two and Delta cases are saved at x >= 1280, on the second monitor, so they
        // expect allDesktops. Gamma and Delta are X11 clients. Beta is the minimised one, and
        // Gamma is the one on workspace 1. Every scrambled frame differs from the saved one, so
        // each window has to move and resize.
        const std::vector<Case> cases{
            {"org.example.Alpha", "Alpha one", Backend::Wayland, QRect(37, 83, 411, 263), false, 0,
             QRect(600, 400, 300, 200)},
            {"org.example.Alpha", "Alpha two", Backend::Wayland, QRect(1301, 17, 523, 389), false,
             WindowSystem::allDesktops, QRect(20, 120, 640, 480)},
            {"org.example.Beta", "Beta minimised", Backend::Wayland, QRect(201, 333, 257, 143),
             true, 0, QRect(700, 300, 350, 250)},
            {"org.example.Gamma", "Gamma elsewhere", Backend::X11, QRect(533, 411, 301, 199), false,
             1, QRect(100, 500, 333, 211)},
            {"org.example.Delta", "Delta on the right", Backend::X11, QRect(1603, 297, 353, 261),
             false, WindowSystem::allDesktops, QRect(300, 100, 400, 300)},
        };
        std::vector<WindowId> ids;
        for (const Case& c : cases) {
            ids.push_back(open(c.appId, c.title, c.backend));
            QVERIFY2(ids.back() != 0, qPrintable(c.title));
        }
        // Puts every window into its saved state (true) or its scrambled state (false). Each
        // window is first un-minimised, then given its frame, then its workspace (only for desktop
        // >= 0), and minimised last if needed. It then polls until the minimised flags, and for
        // the saved state the workspaces, match.
        auto arrange = [&](bool saved) {
            for (size_t i = 0; i < cases.size(); ++i) {
                const Case& c = cases[i];
                windows.setWindowMinimized(ids[i], false);
                QCoro::waitFor(windows.setWindowFrame(ids[i], saved ? c.saved : c.scrambled));
                // Cases on the second monitor are never given a workspace here; they take
                // allDesktops from the monitor they sit on.
                if (c.desktop >= 0)
                    windows.setWindowDesktop(ids[i], saved ? c.desktop : 0);
                if (saved && c.minimized)
                    windows.setWindowMinimized(ids[i], true);
            }
            QVERIFY(QTest::qWaitFor([&] {
                for (size_t i = 0; i < cases.size(); ++i) {
                    // A scrambled window with a workspace is expected on 0. Otherwise the case's
                    // own value is expected. The workspace is only compared when saved is true.
                    const qint64 desktop = cases[i].desktop >= 0 && !saved ? 0 : cases[i].desktop;
                    if (windows.windowMinimized(ids[i]).value != (saved && cases[i].minimized) ||
                        (saved && windows.windowDesktop(ids[i]).value != desktop))
                        return false;
                }
                return true;
            }));
        };
        // The saved state must be in place before the capture, because the layout records what the
        // shell shows at that moment.
        arrange(true);

        // The clock and the timer only feed the engine and the log line; capture and apply times
        // are printed, not checked.
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        LayoutEngine engine(session_->platform(), nullptr, clock);
        QElapsedTimer timer;
        timer.start();
        const auto layout = engine.captureCurrentLayout("Saved", "star");
        const qint64 captureMs = timer.elapsed();
        QVERIFY(layout);
        QCOMPARE(layout->windows.size(), cases.size());

        // Scrambling after the capture leaves the layout holding the saved state, so apply has
        // real work to do on every window.
        arrange(false);
        timer.restart();
        ApplySummary summary;
        // The summary's placed, already-correct and not-placed counts end up in the log line, and
        // notPlaced is checked below.
        QCoro::waitFor(engine.applyLayout(*layout, false, &summary));
        const qint64 applyMs = timer.elapsed();

        qInfo("GNOME Shell round trip (top-left space; saved -> landed):");
        qInfo("%-20s %-8s %-22s %-22s %-9s %-9s", "window", "client", "saved", "landed",
              "minimised", "workspace");
        bool exact = true;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // Polls each window until its frame, minimised state and workspace all equal the saved
            // values. A window that never settles is still printed, with its real values.
            const bool settled = QTest::qWaitFor([&] {
                // Dereferences the position and size readings directly, so the window must still
                // be readable.
                const QRectF landed(*windows.windowPosition(ids[i]).value,
                                    *windows.windowSize(ids[i]).value);
                return landed == QRectF(c.saved) &&
                       windows.windowMinimized(ids[i]).value == c.minimized &&
                       windows.windowDesktop(ids[i]).value == c.desktop;
            });
            const QRectF landed(*windows.windowPosition(ids[i]).value,
                                *windows.windowSize(ids[i]).value);
            qInfo("%-20s %-8s %-22s %-22s %-9s %-9s", qPrintable(c.title),
                  c.backend == Backend::X11 ? "X11" : "Wayland", qPrintable(text(c.saved)),
                  qPrintable(text(landed)),
                  qPrintable(QStringLiteral("%1/%2")
                                 .arg(c.minimized)
                                 .arg(*windows.windowMinimized(ids[i]).value)),
                  qPrintable(QStringLiteral("%1/%2").arg(c.desktop).arg(
                      windows.windowDesktop(ids[i]).value.value_or(-99))));
            // Failures are accumulated rather than checked at once, so the whole table is printed
            // before the QVERIFY2 below fails.
            exact = exact && settled;
        }
        qInfo("capture of %d windows: %lld ms; apply: %lld ms; placed %d, already right %d, "
              "not placed %d",
              int(cases.size()), captureMs, applyMs, summary.placed, summary.alreadyCorrect,
              summary.notPlaced);
        QVERIFY2(exact, "a window did not come back exactly (table above)");
        // The engine must not report any window as not placed, even for the X11 and second-monitor
        // cases.
        QCOMPARE(summary.notPlaced, 0);

        // One restored on the second monitor is on every workspace by GNOME's setting alone:
        // moved back to the primary one, it is on a single workspace again.
        QCoro::waitFor(windows.setWindowFrame(ids[1], QRect(100, 100, 300, 200)));
        // Polls because the workspace change follows the frame change asynchronously in the shell.
        QVERIFY(QTest::qWaitFor(
            [&] { return windows.windowDesktop(ids[1]).value != WindowSystem::allDesktops; }));
    }

    // Mutter keeps frames on screen, below the top bar and at least the client's minimum
    // size; the answer says where the window really is, so the engine can tell.
    void framesMutterKeepsElsewhereAreReportedWhereTheyAre_data() {
        // The backend is stored as an int and cast back to Backend in the test function.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QRect>("asked");
        // y 2 lies under the top bar, so Mutter moves the frame down.
        QTest::addRow("Wayland, above the top bar")
            << int(Backend::Wayland) << QRect(100, 2, 300, 200);
        // Only 20 px of the 300 px width would remain on screen.
        QTest::addRow("Wayland, mostly off the left edge")
            << int(Backend::Wayland) << QRect(-280, 300, 300, 200);
        QTest::addRow("X11, above the top bar") << int(Backend::X11) << QRect(100, 2, 300, 200);
        // A 5x5 frame is below the client's minimum size, so Mutter enlarges it.
        QTest::addRow("Wayland, smaller than its minimum")
            << int(Backend::Wayland) << QRect(200, 200, 5, 5);
    }
    void framesMutterKeepsElsewhereAreReportedWhereTheyAre() {
        QFETCH(int, backend);
        QFETCH(QRect, asked);
        GnomeWindowSystem& windows = session_->windows();
        // The data tag makes each row's title unique, because earlier rows' windows stay open in
        // the shared shell.
        const QString title = QStringLiteral("Kept %1").arg(QTest::currentDataTag());
        const WindowId id =
            open(QStringLiteral("org.example.Kept"), title, static_cast<Backend>(backend));
        QVERIFY(id != 0);
        // The frame is read right after the call completes, with no polling, so setWindowFrame's
        // answer must already reflect where Mutter really put the window.
        QCoro::waitFor(windows.setWindowFrame(id, asked));
        const QRectF landed(*windows.windowPosition(id).value, *windows.windowSize(id).value);
        // The test relies on Mutter refusing every asked frame; the message prints where the
        // window landed.
        QVERIFY2(landed != QRectF(asked), qPrintable(text(landed)));
        // The model holds what the shell holds, read afresh.
        const QDBusMessage state = shell_->bus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.tavorin.Shell"), QStringLiteral("/org/tavorin/Shell"),
            QStringLiteral("org.tavorin.Shell1"), QStringLiteral("GetState")));
        // An error reply would mean the extension refused or lacks GetState.
        QCOMPARE(state.type(), QDBusMessage::ReplyMessage);
        // A separate model, built only from the GetState document, shows the session's model
        // agrees with the shell rather than with the asked frame.
        GnomeDesktopModel fresh;
        fresh.applyState(parseDocument(state.arguments().value(0).toString()));
        bool matched = false;
        for (const GnomeWindow* w : fresh.windows())
            if (w->title == title) {
                matched = true;
                // The shell's own frame must equal what the session reported.
                QCOMPARE(w->frame, landed);
            }
        QVERIFY(matched);
    }

    // Any program but Tavorin's own is refused.
    void otherProgramsAreRefused() {
        // Runs gdbus as a separate process on the private bus, so the call comes from a different
        // bus client than the test's session. The shell must make the call fail, so gdbus exits
        // non-zero and reports AccessDenied.
        QProcess gdbus;
        QProcessEnvironment environment = shell_->sessionEnvironment();
        gdbus.setProcessEnvironment(environment);
        gdbus.start(QStringLiteral("gdbus"),
                    {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                     QStringLiteral("org.tavorin.Shell"), QStringLiteral("-o"),
                     QStringLiteral("/org/tavorin/Shell"), QStringLiteral("-m"),
                     QStringLiteral("org.tavorin.Shell1.GetState")});
        // Waits up to 30 s; a hang counts as failure.
        QVERIFY(gdbus.waitForFinished(30000));
        QVERIFY(gdbus.exitCode() != 0);
        QVERIFY2(gdbus.readAllStandardError().contains("AccessDenied"),
                 "the refusal names no denied access");
    }
};

QTEST_GUILESS_MAIN(LayoutRestoreGnomeTest)
#include "LayoutRestoreGnomeTest.moc"
