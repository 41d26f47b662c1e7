// The real `tavorin` in a GNOME Wayland session on a headless GNOME Shell, as a user there
// runs it: the desktop is found from the session's environment (DISPLAY is set for Xwayland
// too); `windows`, `capture` and `apply` list and bring back Wayland and X11 windows alike on
// both monitors; a layout's hotkey, held through Tavorin's extension by `tavorin daemon`, applies
// it when the key is pressed; monitors unplugged and plugged reach the display profiles; a
// click on the tray application's icon in the top bar opens its popup, and the icon goes with
// the application.
#include "GnomeShellFixture.h"
#include "TavorinRun.h"
#include "XHarness.h"

#include "platform/gnome/GnomeSession.h"

#include <QCoroTask>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

using Backend = GnomeShellFixture::Backend;

struct Placed {
    QString appId;
    QString title;
    Backend backend;
    QRect saved; // top-left space
    bool minimized;
    QRect scrambled;
    WindowId id = 0;
};

// Runs the tests' helper that acts on the shell from outside through Mutter's interfaces.
bool sessionTool(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral(TAVORIN_GNOME_SESSION_TOOL)} + arguments);
    const bool finished = tool.waitForFinished(60000);
    if (!finished || tool.exitCode() != 0)
        qWarning("session tool %s failed: %s", qPrintable(arguments.join(u' ')),
                 tool.readAllStandardError().constData());
    return finished && tool.exitCode() == 0;
}

} // namespace

class GnomeCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GnomeShellFixture> shell_;
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<GnomeSession> hands_; // the test's own hands on the shell
    std::vector<Placed> placed_;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = shell_->sessionEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->path());
        return env;
    }
    void arrange(bool saved) {
        GnomeWindowSystem& windows = hands_->windows();
        // Shown first: GNOME 48 can drop a frame asked for while a window is being restored.
        for (const Placed& p : placed_)
            windows.setWindowMinimized(p.id, false);
        QVERIFY(QTest::qWaitFor([&] {
            return std::none_of(placed_.begin(), placed_.end(), [&](const Placed& p) {
                return windows.windowMinimized(p.id).value.value_or(true);
            });
        }));
        // Asked again if a frame does not hold: the shell can still give a window it has just
        // mapped its first place after the frame asked for it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            for (const Placed& p : placed_) {
                QCoro::waitFor(windows.setWindowFrame(p.id, saved ? p.saved : p.scrambled));
                if (saved && p.minimized)
                    windows.setWindowMinimized(p.id, true);
            }
            if (holdsAt(saved))
                return;
        }
        QFAIL(qPrintable(notAt(saved)));
    }
    // Whether every window reaches its frame and stays there for a moment. A Wayland client
    // takes its new size when it next draws: the daemon must not read the frames before then.
    bool holdsAt(bool saved) {
        QElapsedTimer held;
        return QTest::qWaitFor([&] {
            if (!notAt(saved).isEmpty())
                held.invalidate();
            else if (!held.isValid())
                held.start();
            return held.isValid() && held.elapsed() >= 300;
        });
    }
    bool allBack() { return notAt(true).isEmpty(); }
    // The windows not where they were saved (or scrambled to), with where they are.
    QString notAt(bool saved) {
        GnomeWindowSystem& windows = hands_->windows();
        QStringList wrong;
        for (const Placed& p : placed_) {
            const auto at = windows.windowPosition(p.id);
            const auto size = windows.windowSize(p.id);
            const auto minimized = windows.windowMinimized(p.id);
            const QRectF frame = at.ok() && size.ok() ? QRectF(*at.value, *size.value) : QRectF();
            if (frame != QRectF(saved ? p.saved : p.scrambled) ||
                minimized.value != (saved && p.minimized))
                wrong << QStringLiteral("%1 at %2,%3 %4x%5 minimised %6")
                             .arg(p.title)
                             .arg(frame.x())
                             .arg(frame.y())
                             .arg(frame.width())
                             .arg(frame.height())
                             .arg(minimized.value.value_or(false));
        }
        return wrong.join(QStringLiteral("; "));
    }

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = GnomeShellFixture::missingPieces(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("GNOME command-line tests skipped: ") + missing));
        shell_ = std::make_unique<GnomeShellFixture>();
        QVERIFY2(shell_->start(), qPrintable(shell_->errorText()));
        OpenedGnomeSession opened = QCoro::waitFor(startGnomeSession(shell_->bus()));
        QVERIFY2(opened.session, qPrintable(opened.error));
        hands_ = std::move(opened.session);
        placed_ = {
            {"org.example.Alpha", "Alpha", Backend::Wayland, QRect(37, 83, 411, 263), false,
             QRect(600, 400, 300, 200)},
            {"org.example.Beta", "Beta on the right", Backend::Wayland, QRect(1301, 17, 523, 389),
             false, QRect(20, 120, 640, 480)},
            {"org.example.Gamma", "Gamma minimised", Backend::Wayland, QRect(201, 333, 257, 143),
             true, QRect(700, 300, 350, 250)},
            {"org.example.Delta", "Delta on Xwayland", Backend::X11, QRect(1603, 297, 353, 261),
             false, QRect(300, 100, 400, 300)},
        };
        for (Placed& p : placed_) {
            shell_->openWindow(p.appId, QSize(300, 200), p.title, p.backend);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    for (const GnomeWindow* w : hands_->windows().model().windows())
                        if (w->title == p.title)
                            p.id = w->id;
                    return p.id != 0;
                },
                30000));
        }
    }
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        arrange(true);
    }
    void cleanupTestCase() {
        hands_.reset();
        shell_.reset();
    }

    void captureAndApply() {
        const Run windows = runTavorin({"windows", "--json"}, environment());
        QVERIFY2(windows.exitCode == 0, qPrintable(windows.err));
        QCOMPARE(QJsonDocument::fromJson(windows.out.toUtf8()).array().size(),
                 qsizetype(placed_.size()));

        const Run capture = runTavorin({"capture", "Desk"}, environment());
        QVERIFY2(capture.exitCode == 0, qPrintable(capture.err));
        QCOMPARE(capture.out, QStringLiteral("Captured 4 windows into 'Desk'.\n"));

        arrange(false);
        const Run apply = runTavorin({"apply", "Desk", "--verbose"}, environment());
        QVERIFY2(apply.exitCode == 0, qPrintable(apply.err + apply.out));
        QVERIFY2(apply.out.startsWith(QStringLiteral("Applied 'Desk': 4 placed")),
                 qPrintable(apply.out));
        QVERIFY2(QTest::qWaitFor([&] { return allBack(); }),
                 qPrintable(notAt(true) + u'\n' + apply.err));
    }

    void doctorSaysWhatTavorinCanDoHere() {
        const Run doctor = runTavorin({"doctor"}, environment());
        QVERIFY2(doctor.exitCode == 0, qPrintable(doctor.err + doctor.out));
        QCOMPARE(doctor.out,
                 QStringLiteral("Desktop: GNOME\n"
                                "State: Ready\n"
                                "Windows reachable: yes (through Tavorin's GNOME Shell extension)\n"
                                "Hotkeys bindable: yes (GNOME Shell accelerators held by "
                                "Tavorin's extension)\n"
                                "Set-up: Tavorin's GNOME Shell extension is enabled\n"
                                "Help: Nothing to set up: Tavorin works through its GNOME Shell "
                                "extension.\n"));
    }

    void hotkeyAppliesThroughTheExtension() {
        QVERIFY(runTavorin({"capture", "Desk"}, environment()).exitCode == 0);
        QCOMPARE(runTavorin({"hotkey", "Desk", "super+shift+1"}, environment()).exitCode, 0);

        DaemonRun daemon(environment());
        QVERIFY2(daemon
                     .waitForLog(QRegularExpression(QStringLiteral(
                         "GNOME: Bound <Shift><Super>1 to hotkey \\d+ through Tavorin's")))
                     .hasMatch(),
                 qPrintable(daemon.log()));

        arrange(false);
        // Super_L, Shift_L, 1, as a keyboard presses them.
        QVERIFY(sessionTool(environment(), {"press", "0xffeb", "0xffe1", "0x31"}));
        const bool back = waitUntil([&] { return allBack(); }, 30000);
        if (!back)
            qWarning("not back: %s", qPrintable(notAt(true)));
        daemon.verifyHotkeyApplied(back, QStringLiteral("Desk"));
    }

    void monitorChangesReachTheDisplayProfiles() {
        DaemonRun daemon(environment());
        QVERIFY2(daemon
                     .waitForLog(QRegularExpression(
                         QStringLiteral("DisplayProfileManager: Initial detection — 2 displays")))
                     .hasMatch(),
                 qPrintable(daemon.log()));
        QVERIFY(sessionTool(environment(), {"monitors", "Meta-0"}));
        QVERIFY2(daemon
                     .waitForLog(QRegularExpression(
                         QStringLiteral("DisplayProfileManager: Display REMOVED: \\d+")))
                     .hasMatch(),
                 qPrintable(daemon.log()));
        QVERIFY(sessionTool(environment(), {"monitors", "Meta-0", "Meta-1"}));
        QVERIFY2(daemon
                     .waitForLog(QRegularExpression(
                         QStringLiteral("DisplayProfileManager: Display ADDED: \\d+")))
                     .hasMatch(),
                 qPrintable(daemon.log()));
        QVERIFY(daemon.stop());
    }

    void topBarIconOpensThePopup() {
        auto indicator = [&]() -> std::optional<QRect> {
            const QDBusMessage state = shell_->bus().call(QDBusMessage::createMethodCall(
                QStringLiteral("org.tavorin.Shell"), QStringLiteral("/org/tavorin/Shell"),
                QStringLiteral("org.tavorin.Shell1"), QStringLiteral("GetState")));
            const QJsonObject frame = parseDocument(state.arguments().value(0).toString())
                                          .value(QLatin1String("indicator"))
                                          .toObject();
            if (frame.isEmpty())
                return std::nullopt;
            return QRect(frame.value(QLatin1String("x")).toInt(),
                         frame.value(QLatin1String("y")).toInt(),
                         frame.value(QLatin1String("width")).toInt(),
                         frame.value(QLatin1String("height")).toInt());
        };
        QVERIFY(!indicator());
        {
            TrayRun tray(environment());
            QVERIFY2(tray.waitUntilUp(), qPrintable(tray.log()));
            QVERIFY2(tray.log().contains(
                         QStringLiteral("Tavorin: Tray icon shown in GNOME Shell's top bar")),
                     qPrintable(tray.log()));
            std::optional<QRect> icon;
            QVERIFY(waitUntil([&] { return (icon = indicator()).has_value(); }, 20000));
            // The remote session that clicks adds its own icon to the top bar, moving Tavorin's.
            QProcess clicker;
            clicker.setProcessEnvironment(environment());
            clicker.start(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral(TAVORIN_GNOME_SESSION_TOOL), QStringLiteral("click"),
                           QString::number(GnomeShellFixture::primaryHeight)});
            QVERIFY(waitUntil(
                [&] {
                    if (!clicker.canReadLine())
                        clicker.waitForReadyRead(100);
                    return clicker.canReadLine();
                },
                30000));
            QCOMPARE(clicker.readLine().trimmed(), QByteArray("ready"));
            // Its icon appears a moment after the session started; until then Tavorin's is
            // where it was, and a click that went astray is made again.
            const QRect before = *icon;
            const bool moved =
                waitUntil([&] { return (icon = indicator()) && *icon != before; }, 10000);
            QStringList titles;
            auto popupShown = [&] {
                titles.clear();
                for (const GnomeWindow* w : hands_->windows().model().windows()) {
                    titles << w->title;
                    if (w->title == QStringLiteral("Tavorin") && !w->minimized)
                        return true;
                }
                return false;
            };
            bool shown = false;
            for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
                if (attempt > 0 || !moved)
                    icon = indicator();
                QVERIFY(icon);
                clicker.write(QStringLiteral("%1 %2\n")
                                  .arg(icon->center().x())
                                  .arg(icon->center().y())
                                  .toUtf8());
                shown = waitUntil(popupShown, 15000);
            }
            clicker.closeWriteChannel();
            QVERIFY(clicker.waitForFinished(30000));
            QVERIFY2(clicker.exitCode() == 0, clicker.readAllStandardError().constData());
            QVERIFY2(shown, qPrintable(titles.join(u',') + u'\n' + tray.log()));
            QVERIFY(tray.stop());
        }
        // The icon goes with the program that asked for it.
        QVERIFY(waitUntil([&] { return !indicator(); }, 20000));
    }
};

QTEST_GUILESS_MAIN(GnomeCommandsTest)
#include "GnomeCommandsTest.moc"
