// The real `tavorin` on i3 (X11), as a user there runs it: with I3SOCK set the desktop is i3,
// reached through its IPC socket, `capture` and `apply` bring floating windows back to their
// frames and a tiled window to its workspace, and a layout hotkey pressed on the keyboard
// applies its layout from `tavorin daemon`.
#include "DBusSession.h"
#include "TavorinRun.h"
#include "XHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin::test;

namespace {

// Every window's title and frame as `tavorin windows --json` lists them, in title order.
QStringList framesByTitle(const Run& run) {
    // Each window becomes "title x,y wxh", taken from the frame's [[x,y],[w,h]] pairs. Sorting
    // makes the list independent of listing order, so two runs with the same windows compare
    // equal.
    QStringList frames;
    for (const QJsonValue& window : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
        const QJsonArray frame = window[QStringLiteral("frame")].toArray();
        frames << QStringLiteral("%1 %2,%3 %4x%5")
                      .arg(window[QStringLiteral("title")].toString())
                      .arg(frame[0][0].toInt())
                      .arg(frame[0][1].toInt())
                      .arg(frame[1][0].toInt())
                      .arg(frame[1][1].toInt());
    }
    frames.sort();
    return frames;
}

// The window titled `title` as `tavorin windows --json` lists it; empty when it is not listed.
QJsonObject listedWindow(const QProcessEnvironment& env, const QString& title) {
    // Runs a fresh `tavorin windows --json` on every call, so repeated calls see the window's
    // current state.
    const Run run = runTavorin({"windows", "--json"}, env);
    for (const QJsonValue& window : QJsonDocument::fromJson(run.out.toUtf8()).array())
        if (window[QStringLiteral("title")].toString() == title)
            return window.toObject();
    return {};
}

} // namespace

class I3CommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

    // Runs i3-msg in the given environment. Returns true only when it finished within 10 s, exited
    // with 0 and no command reported "success":false; otherwise it logs i3's answer.
    bool i3msg(const QProcessEnvironment& env, const QString& command) {
        QProcess process;
        process.setProcessEnvironment(env);
        // Merged channels, so the logged answer includes i3-msg's error output too.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("i3-msg"), {command});
        const bool done = process.waitForFinished(10000);
        const QByteArray answer = process.readAll();
        // A command that matched nothing or failed says "success":false.
        if (!done || process.exitCode() != 0 || answer.contains("\"success\":false"))
            qWarning("i3-msg %s: %s", qPrintable(command), answer.constData());
        return done && process.exitCode() == 0 && !answer.contains("\"success\":false");
    }

    DBusSession bus_; // for tavorin daemon
    std::unique_ptr<XHarness> harness_;
    QProcessEnvironment env_;
    // The xterms stay alive for the whole test case; cleanupTestCase kills them.
    std::vector<std::unique_ptr<QProcess>> terminals_;
    QStringList saved_; // the frames the layout "Desk" holds

    // Moves Alpha and resizes and moves Beta away from their saved frames, then checks that the
    // listing really differs. A later match with saved_ therefore shows that something restored
    // them.
    void scramble() {
        QVERIFY(i3msg(env_, "[class=\"AlphaTerm\"] move absolute position 600 400"));
        QVERIFY(i3msg(env_, "[class=\"BetaTerm\"] resize set 300 200, move absolute position 20 "
                            "500"));
        QVERIFY(framesByTitle(runTavorin({"windows", "--json"}, env_)) != saved_);
    }

private Q_SLOTS:
    void initTestCase() {
        // Skips the whole class if any of the tools it drives is missing.
        for (const char* program : {"i3", "i3-msg", "xterm", "xdotool"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("i3 tests skipped: %1 is not installed")
                                     .arg(QLatin1String(program))));
        // Writes a minimal i3 configuration into the temporary directory, and i3 is started with
        // it through -c.
        QFile configFile(config_.filePath(QStringLiteral("i3")));
        QVERIFY(configFile.open(QIODevice::WriteOnly));
        // i3 holds $mod+Return, as every i3 configuration has something on it.
        configFile.write(
            "# i3 config file (v4)\nfont pango:DejaVu Sans 8\nbindsym Mod4+Return nop\n");
        configFile.close();
        XHarness::Options options;
        options.screenSize = QSize(1600, 900);
        options.windowManager = {QStringLiteral("i3"), QStringLiteral("-c"), configFile.fileName()};
        harness_ = std::make_unique<XHarness>(options);
        QVERIFY2(harness_->start(), qPrintable(harness_->errorText()));
        // Carries the harness's display; every later process is started with env_.
        env_ = harness_->environment();
        QProcess socket;
        socket.setProcessEnvironment(env_);
        // Asks i3 for its IPC socket path and exports it as I3SOCK, which is how tavorin finds i3.
        socket.start(QStringLiteral("i3"), {QStringLiteral("--get-socketpath")});
        QVERIFY(socket.waitForFinished(10000));
        env_.insert(QStringLiteral("I3SOCK"), QString::fromUtf8(socket.readAll()).trimmed());
        // The configuration lives in the temporary directory, so layouts saved by capture stay out
        // of the real home.
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.filePath(QStringLiteral("home")));
        QVERIFY(bus_.start());
        // `tavorin daemon` and the command-line runs share this private bus.
        env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());

        for (const char* name : {"Alpha", "Beta"}) {
            terminals_.push_back(std::make_unique<QProcess>());
            terminals_.back()->setProcessEnvironment(env_);
            // Each terminal gets its own class, so i3-msg criteria can pick out exactly one
            // window.
            terminals_.back()->start(QStringLiteral("xterm"),
                                     {"-class", QLatin1String(name) + "Term", "-T", name});
        }
        // Waits up to 20 s until both terminals are listed, before any command targets them.
        QVERIFY(waitUntil(
            [&] {
                return framesByTitle(runTavorin({"windows", "--json"}, env_)).size() == 2;
            },
            20000));
        // Makes both windows floating, with set sizes and positions; these floating frames are
        // what capture and apply are checked against.
        QVERIFY(i3msg(
            env_,
            "[class=\"AlphaTerm\"] floating enable, resize set 433 287, move absolute position "
            "101 57"));
        QVERIFY(i3msg(env_,
                      "[class=\"BetaTerm\"] floating enable, resize set 517 329, move absolute "
                      "position 713 95"));
        // The frames as tavorin lists them after i3 applied the moves. The later tests compare
        // against these.
        saved_ = framesByTitle(runTavorin({"windows", "--json"}, env_));
    }
    void cleanupTestCase() {
        for (auto& terminal : terminals_) {
            // Kills each terminal and waits for it, so no xterm outlives the harness reset on the
            // next line.
            terminal->kill();
            terminal->waitForFinished(5000);
        }
        harness_.reset();
    }

    void captureAndApplyFloatingWindows() {
        // Tests run in declaration order and share the layout Desk, which the hotkey test applies
        // again.
        const Run capture = runTavorin({"capture", "Desk"}, env_);
        QVERIFY2(capture.exitCode == 0, qPrintable(capture.err));
        scramble();

        const Run apply = runTavorin({"apply", "Desk"}, env_);
        QVERIFY2(apply.exitCode == 0, qPrintable(apply.err + apply.out));
        // Both floating windows are reported as placed.
        QVERIFY2(apply.out.startsWith(QStringLiteral("Applied 'Desk': 2 placed")),
                 qPrintable(apply.out));
        QCOMPARE(framesByTitle(runTavorin({"windows", "--json"}, env_)), saved_);
    }

    // i3 cannot bind keys at run time: the hotkey is grabbed from the X server, and a key i3
    // holds is refused as taken.
    void hotkeyAppliesThroughAnXGrab() {
        QCOMPARE(runTavorin({"hotkey", "Desk", "super+shift+1"}, env_).exitCode, 0);
        QVERIFY(runTavorin({"capture", "Held"}, env_).exitCode == 0);
        // Super+Return is bound in the i3 configuration written at start. Setting it succeeds
        // here, but the daemon's grab of it fails.
        QCOMPARE(runTavorin({"hotkey", "Held", "super+return"}, env_).exitCode, 0);

        // Started with env_, so the daemon uses the same X display and private bus as the
        // commands.
        DaemonRun daemon(env_);
        QVERIFY2(daemon
                     .waitForLog(QRegularExpression(
                         QStringLiteral("HotkeyManager: Registered \\d+ hotkeys")))
                     .hasMatch(),
                 qPrintable(daemon.log()));
        // Desk's hotkey registered and Held's was refused with a status; both lines must be in the
        // log.
        QVERIFY2(daemon.log().contains(QStringLiteral("HotkeyManager: Registered hotkey "
                                                      "'Super+Shift+1' for layout 'Desk'")) &&
                     daemon.log().contains(QStringLiteral(
                         "HotkeyManager: Failed to register hotkey for 'Held' - status: -9878")),
                 qPrintable(daemon.log()));
        scramble();
        QProcess press;
        press.setProcessEnvironment(env_);
        // Presses the combination through the X server, as a keyboard would.
        press.start(QStringLiteral("xdotool"),
                    {QStringLiteral("key"), QStringLiteral("super+shift+1")});
        QVERIFY(press.waitForFinished(10000) && press.exitCode() == 0);
        // The hotkey counts as applied only once the frames match saved_ within 20 s.
        daemon.verifyHotkeyApplied(
            waitUntil(
                [&] {
                    return framesByTitle(runTavorin({"windows", "--json"}, env_)) == saved_;
                },
                20000),
            QStringLiteral("Desk"));
    }

    // A tiled window goes back to its saved workspace and keeps its tile; the run says so.
    void tiledWindowGetsItsWorkspaceBack() {
        // A third terminal that is not made floating, so i3 tiles it.
        terminals_.push_back(std::make_unique<QProcess>());
        terminals_.back()->setProcessEnvironment(env_);
        terminals_.back()->start(QStringLiteral("xterm"), {"-class", "GammaTerm", "-T", "Gamma"});
        const auto gamma = [&] { return listedWindow(env_, QStringLiteral("Gamma")); };
        // Polls until the new window is listed as tiled.
        QVERIFY(waitUntil([&] { return gamma()[QStringLiteral("tiled")].toBool(); }, 20000));
        // The -9 default makes a missing key fail the comparison. The window starts on desktop 0.
        QCOMPARE(gamma()[QStringLiteral("desktop")].toInt(-9), 0);
        QCOMPARE(runTavorin({"capture", "Tiles"}, env_).exitCode, 0);

        // i3's workspace number 3 appears in the listing as desktop 2, as the wait on the next
        // line expects.
        QVERIFY(i3msg(env_, "[class=\"GammaTerm\"] move container to workspace number 3"));
        QVERIFY(waitUntil([&] { return gamma()[QStringLiteral("desktop")].toInt(-9) == 2; }));
        const Run apply = runTavorin({"apply", "Tiles"}, env_);
        QVERIFY2(apply.exitCode == 0, qPrintable(apply.err + apply.out));
        QVERIFY2(apply.out.contains(QStringLiteral(", 1 left to the tiling layout")),
                 qPrintable(apply.out));
        // Back on desktop 0 and still tiled: apply moved it between workspaces without making it
        // float.
        QCOMPARE(gamma()[QStringLiteral("desktop")].toInt(-9), 0);
        QVERIFY(gamma()[QStringLiteral("tiled")].toBool());
        // The floating windows are where the layout has them.
        QCOMPARE(framesByTitle(runTavorin({"windows", "--json"}, env_))
                     .filter(QRegularExpression(QStringLiteral("^(Alpha|Beta) "))),
                 saved_);
    }
};

QTEST_GUILESS_MAIN(I3CommandsTest)
#include "I3CommandsTest.moc"
