// The real `tavorin` in a KDE Wayland session on a headless KWin, as a user there runs it: the
// desktop is found from the session's environment; `capture` and `apply` bring windows back to
// their exact frames and minimised states, and a layout's hotkey, a KWin global shortcut bound
// by `tavorin daemon`, applies it when KWin's shortcut service fires it.
#include "KWinFixture.h"
#include "TavorinRun.h"
#include "XHarness.h"

#include "platform/kwin/KWinSession.h"

#include <QCoroTask>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// One window the test opens: the frame it should end at, whether it ends minimised, a frame to
// scramble it to before `apply`, and the id KWin gives it, which stays 0 until `init` finds the
// window by its caption.
struct Placed {
    QString appId;
    QString title;
    QRect saved; // top-left space
    bool minimized;
    QRect scrambled;
    WindowId id = 0;
};

} // namespace

// Each test gets a fresh headless KWin and a fresh configuration folder from `init`, and drops
// both in `cleanup`. The test moves windows itself through `hands_`, while `tavorin` runs as a
// separate process with the environment from `environment()`.
class KWinCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<KWinFixture> kwin_;
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<KWinSession> hands_; // the test's own hands on KWin
    std::vector<Placed> placed_;

    // Removes DISPLAY, TAVORIN_DESKTOP and QT_QPA_PLATFORM, so `tavorin` can find the desktop only
    // from XDG_CURRENT_DESKTOP=KDE. It also points XDG_CONFIG_HOME at the per-test folder, so a
    // layout saved by `capture` is the one that `apply`, `hotkey` and the daemon read later in the
    // same test.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = kwin_->clientEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("TAVORIN_DESKTOP"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->path());
        return env;
    }
    // Each window is unminimised before its frame is set and is minimised again only afterwards,
    // when `saved` is true and the window is meant to be minimised. With saved=true only Gamma
    // ends minimised; with saved=false none is.
    void arrange(bool saved) {
        KWinWindowSystem& windows = hands_->windows();
        for (const Placed& p : placed_) {
            windows.setWindowMinimized(p.id, false);
            QCoro::waitFor(windows.setWindowFrame(p.id, saved ? p.saved : p.scrambled));
            if (saved && p.minimized)
                windows.setWindowMinimized(p.id, true);
        }
        // Frame changes are awaited one call at a time by QCoro::waitFor; minimising is not
        // awaited, so this polls until every window's minimised state matches its target.
        QVERIFY(QTest::qWaitFor([&] {
            for (const Placed& p : placed_)
                if (windows.windowMinimized(p.id).value != (saved && p.minimized))
                    return false;
            return true;
        }));
    }
    // A window counts as back only if its position and size together equal the saved rect exactly
    // and its minimised state matches. A failed query counts as not back, so callers poll this
    // instead of asserting it once.
    bool allBack() {
        KWinWindowSystem& windows = hands_->windows();
        for (const Placed& p : placed_) {
            const auto at = windows.windowPosition(p.id);
            const auto size = windows.windowSize(p.id);
            if (!at.ok() || !size.ok() || QRectF(*at.value, *size.value) != QRectF(p.saved) ||
                windows.windowMinimized(p.id).value != p.minimized)
                return false;
        }
        return true;
    }

private Q_SLOTS:
    // Skips the whole class, not one test, when the fixture reports that something it needs is
    // missing.
    void initTestCase() {
        if (const QString missing = KWinFixture::missingPieces(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("KWin command-line tests skipped: ") + missing));
    }
    // Starts KWin, opens the test's own session on the fixture's bus, opens the three windows at
    // 300x200 and places them at their saved frames. `captureAndApply` and the hotkey test both
    // start from this state.
    void init() {
        kwin_ = std::make_unique<KWinFixture>();
        QVERIFY2(kwin_->start(), qPrintable(kwin_->errorText()));
        home_ = std::make_unique<QTemporaryDir>();
        OpenedKWinSession opened = QCoro::waitFor(startKWinSession(kwin_->bus()));
        QVERIFY2(opened.session, qPrintable(opened.error));
        hands_ = std::move(opened.session);
        placed_ = {
            {"org.example.Alpha", "Alpha", QRect(37, 53, 411, 263), false,
             QRect(600, 400, 300, 200)},
            {"org.example.Beta", "Beta on the right", QRect(1301, 17, 523, 389), false,
             QRect(20, 20, 640, 480)},
            {"org.example.Gamma", "Gamma minimised", QRect(201, 333, 257, 143), true,
             QRect(1500, 500, 350, 250)},
        };
        for (Placed& p : placed_) {
            kwin_->openWindow(p.appId, QSize(300, 200), p.title);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // Windows are matched by caption, so the three titles must differ. Each window
                    // has up to 10 s to appear.
                    for (const KWinWindow* w : hands_->windows().model().windows())
                        if (w->caption == p.title)
                            p.id = w->id;
                    return p.id != 0;
                },
                10000));
        }
        arrange(true);
    }
    // The session is dropped before the KWin it talks to; the configuration folder goes last.
    void cleanup() {
        hands_.reset();
        kwin_.reset();
        home_.reset();
    }

    // `windows --json` must list exactly the 3 windows and `capture` must report 3. After
    // scrambling, `apply` must report "3 placed"; the rest of its line is not checked. The test
    // then waits until every frame and Gamma's minimised state are restored.
    void captureAndApply() {
        const Run windows = runTavorin({"windows", "--json"}, environment());
        QVERIFY2(windows.exitCode == 0, qPrintable(windows.err));
        QCOMPARE(QJsonDocument::fromJson(windows.out.toUtf8()).array().size(), 3);

        const Run capture = runTavorin({"capture", "Desk"}, environment());
        QVERIFY2(capture.exitCode == 0, qPrintable(capture.err));
        QCOMPARE(capture.out, QStringLiteral("Captured 3 windows into 'Desk'.\n"));

        arrange(false);
        const Run apply = runTavorin({"apply", "Desk"}, environment());
        QVERIFY2(apply.exitCode == 0, qPrintable(apply.err + apply.out));
        QVERIFY2(apply.out.startsWith(QStringLiteral("Applied 'Desk': 3 placed")),
                 qPrintable(apply.out));
        QVERIFY(QTest::qWaitFor([&] { return allBack(); }));
    }

    // In the daemon's log, KWin's spelling of super+shift+1 is capture 1 and the hotkey's number
    // is capture 2. Together they rebuild the shortcut name passed to kglobalaccel's
    // invokeShortcut on the kwin component, which fires the shortcut as a key press would. For a
    // logged "Bound Shift+Meta+1 to hotkey 3", the name is "Tavorin hotkey 3 (Shift+Meta+1)".
    void hotkeyAppliesThroughKWinShortcuts() {
        QVERIFY(runTavorin({"capture", "Desk"}, environment()).exitCode == 0);
        QCOMPARE(runTavorin({"hotkey", "Desk", "super+shift+1"}, environment()).exitCode, 0);

        DaemonRun daemon(environment());
        const QRegularExpressionMatch match = daemon.waitForLog(QRegularExpression(
            QStringLiteral("KWin: Bound (Shift\\+Meta\\+1) to hotkey (\\d+) as a KWin global")));
        QVERIFY2(match.hasMatch(), qPrintable(daemon.log()));

        arrange(false);
        QDBusMessage invoke = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/kwin"),
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
        invoke.setArguments(
            {QStringLiteral("Tavorin hotkey %1 (%2)").arg(match.captured(2), match.captured(1)),
             QStringLiteral("default")});
        // Only a normal reply passes; an error reply, such as one for an unknown shortcut name,
        // fails here before any wait on the windows.
        QCOMPARE(kwin_->bus().call(invoke).type(), QDBusMessage::ReplyMessage);
        daemon.verifyHotkeyApplied(waitUntil([&] { return allBack(); }, 20000),
                                   QStringLiteral("Desk"));
    }

    // The tray application on KWin's Wayland alone (no X server): a second start opens the
    // running one's popup, which KWin shows at its own size.
    void trayPopupShowsOnWayland() {
        // The tray is stopped before the checks, because a failing QVERIFY returns from the test
        // at once.
        TrayRun tray(environment());
        QVERIFY2(tray.waitUntilUp(), qPrintable(tray.log()));
        const Run second = runTavorin({}, environment()); // opens the running one's popup
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        std::optional<QRectF> popup;
        const bool shown = waitUntil([&] {
            // Only the size of the window captioned "Tavorin" is kept, with the origin set to
            // zero, since KWin chooses where the popup goes.
            for (const KWinWindow* w : hands_->windows().model().windows())
                if (w->caption == QStringLiteral("Tavorin")) {
                    const auto size = hands_->windows().windowSize(w->id);
                    if (size.ok())
                        popup = QRectF(QPointF(), *size.value);
                }
            return popup.has_value();
        });
        tray.stop();
        QVERIFY2(shown, qPrintable(tray.log()));
        QCOMPARE(popup->size(), QSizeF(350, 340));
    }
};

QTEST_GUILESS_MAIN(KWinCommandsTest)
#include "KWinCommandsTest.moc"
