// The real `tavorin daemon` on a private X server and session bus, driven by the real command
// line: one daemon per user, changes made from the command line while it runs go through it
// and survive its termination save, and without a daemon the command line uses the files.
#include "DBusSession.h"
#include "TestClient.h"
#include "XHarness.h"
#include "app/EditorLayout.h"
#include "app/TavorinRun.h"

#include "model/DisplayProfileJson.h"
#include "model/LayoutJson.h"
#include "model/ScheduleJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Clock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tavorin;
using namespace tavorin::test;

namespace {

bool daemonOnBus(const QDBusConnection& bus = QDBusConnection::sessionBus()) {
    return bus.interface()->isServiceRegistered(QStringLiteral("com.brontel.Tavorin")).value();
}

} // namespace

class DaemonEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XHarness> x_;
    QTemporaryDir files_;
    // The session bus of the daemons and commands started; the test's own when empty.
    QString busAddress_;

    QDBusConnection bus() const {
        return busAddress_.isEmpty()
                   ? QDBusConnection::sessionBus()
                   : QDBusConnection::connectToBus(busAddress_, QStringLiteral("daemons-bus"));
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = x_->environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), files_.path());
        // The resident lock of this test's daemons, apart from any other daemon's.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), files_.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   busAddress_.isEmpty() ? qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")
                                         : busAddress_);
        // The desktop entries of this test's applications.
        env.insert(QStringLiteral("XDG_DATA_HOME"), files_.filePath(QStringLiteral("data")));
        return env;
    }
    // The client's one window, once the window manager manages it.
    std::optional<xcb_window_t> openDeskWindow(TestClient& client) const {
        ClientWindowSpec spec;
        spec.title = QStringLiteral("Desk window");
        spec.geometry = QRect(200, 150, 500, 350);
        const auto window = client.open(spec);
        if (!window || !x_->waitForManaged(*window))
            return std::nullopt;
        return window;
    }
    QString prefsPath() const {
        return files_.filePath(QStringLiteral("tavorin/preferences.json"));
    }

    Run tavorin(const QStringList& args) const { return runTavorin(args, environment()); }

    QByteArray daemonLog_;

    // Starts a daemon and waits until it has run its start-up detection.
    std::unique_ptr<QProcess> startDaemon() {
        auto daemon = std::make_unique<QProcess>();
        daemon->setProcessEnvironment(environment());
        daemon->start(tavorinPath(), {QStringLiteral("daemon")});
        daemonLog_.clear();
        const bool ready = waitUntil(
            [&] {
                daemonLog_ += daemon->readAllStandardError();
                return daemonLog_.contains("Tavorin: Display profile monitoring initialized") &&
                       daemonOnBus(bus());
            },
            15000);
        if (!ready) {
            qWarning("daemon did not start: %s", daemonLog_.constData());
            return nullptr;
        }
        return daemon;
    }

    // Waits until the daemon has logged `line`.
    bool daemonLogged(QProcess& daemon, const QString& line) {
        const bool logged = waitUntil([&] {
            daemonLog_ += daemon.readAllStandardError();
            return QString::fromUtf8(daemonLog_).contains(line);
        });
        if (!logged)
            qWarning("the daemon did not log '%s':\n%s", qPrintable(line), daemonLog_.constData());
        return logged;
    }

    // Moves a client window as another program would, and waits until it moved.
    bool moveAway(xcb_window_t window) {
        const QRect before = x_->rootFrame(window).value_or(QRect());
        QProcess xdotool;
        xdotool.setProcessEnvironment(environment());
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("windowmove"), QString::number(window), QStringLiteral("900"),
                       QStringLiteral("600")});
        return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0 &&
               waitUntil([&] { return x_->rootFrame(window) != before; });
    }

    bool pressKeys(const QString& keys) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(environment());
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
        return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
    }

    // SIGTERM, then the exit status.
    static int terminate(QProcess& daemon) {
        ::kill(static_cast<pid_t>(daemon.processId()), SIGTERM);
        if (!daemon.waitForFinished(15000) || daemon.exitStatus() != QProcess::NormalExit)
            return -1;
        return daemon.exitCode();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        x_ = std::make_unique<XHarness>();
        QVERIFY2(x_->start(), qPrintable(x_->errorText()));
        QVERIFY(x_->setMonitor(QStringLiteral("*Left"), QRect(0, 0, 960, 1080),
                               QStringLiteral("screen")));
        QVERIFY(x_->setMonitor(QStringLiteral("Right"), QRect(960, 0, 960, 1080),
                               QStringLiteral("none")));
    }

    void init() {
        QFile::remove(prefsPath());
        QVERIFY(!daemonOnBus());
    }

    void changesFromTheCommandLineSurviveTheDaemon() {
        std::unique_ptr<QProcess> daemon = startDaemon();
        QVERIFY(daemon);

        // A second daemon of this user refuses to start.
        const Run second = tavorin({QStringLiteral("daemon")});
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(QStringLiteral("already running")), qPrintable(second.err));
        QVERIFY(daemon->state() == QProcess::Running);

        // Layouts, a profile and the switch, all through the running daemon.
        const Layout imported = makeEditorLayout(QStringLiteral("Imported"));
        const QString file = files_.filePath(QStringLiteral("export.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(encodeLayouts({imported}).bytes);
        out.close();
        QCOMPARE(tavorin({QStringLiteral("import"), file}).exitCode, 0);
        const Run saved = tavorin({QStringLiteral("profiles"), QStringLiteral("save"),
                                   QStringLiteral("--layout"), QStringLiteral("Imported")});
        QCOMPARE(saved.exitCode, 0);
        QCOMPARE(saved.out, QStringLiteral("Saved profile '2 Displays' (2 displays: Left + Right) "
                                           "with layout 'Imported'\n"));
        QCOMPARE(tavorin({QStringLiteral("config"), QStringLiteral("set"),
                          QStringLiteral("auto-apply"), QStringLiteral("on")})
                     .exitCode,
                 0);
        const Run listed = tavorin({QStringLiteral("layouts")});
        QVERIFY(listed.out.contains(QStringLiteral("Imported")));

        QCOMPARE(terminate(*daemon), 0);
        QVERIFY(!daemonOnBus());
        Preferences prefs(prefsPath());
        const auto layouts = decodeLayouts(prefs.bytes(prefkeys::layouts).value_or("")).layouts;
        QCOMPARE(layouts.size(), 1u);
        QCOMPARE(layouts[0].id, imported.id);
        const auto profiles =
            decodeDisplayProfiles(prefs.bytes(prefkeys::displayProfiles).value_or("")).profiles;
        QCOMPARE(profiles.size(), 1u);
        QCOMPARE(profiles[0].defaultLayoutId, imported.id);
        QVERIFY(prefs.boolean(prefkeys::autoApplyEnabled));
    }

    // Captures, applies, hotkeys and schedules from the command line reach the running daemon:
    // a hotkey is held the moment it is set, and none of it is lost at the daemon's last save.
    void capturesHotkeysAndSchedulesGoThroughTheDaemon() {
        TestClient client(environment());
        QVERIFY(client.start());
        const auto window = openDeskWindow(client);
        QVERIFY(window);
        const QRect saved = *x_->rootFrame(*window);

        std::unique_ptr<QProcess> daemon = startDaemon();
        QVERIFY(daemon);
        QVERIFY(daemonLogged(*daemon,
                             QStringLiteral("HotkeyManager: Registered Quick Switcher hotkey")));
        const Run captured = tavorin({QStringLiteral("capture"), QStringLiteral("Desk")});
        QCOMPARE(captured.exitCode, 0);
        QVERIFY(daemonLogged(*daemon, QStringLiteral("AppState: Added layout 'Desk'")));

        const Run set = tavorin(
            {QStringLiteral("hotkey"), QStringLiteral("Desk"), QStringLiteral("super+shift+1")});
        QCOMPARE(set.exitCode, 0);
        QVERIFY2(!set.out.contains(QStringLiteral("not running")), qPrintable(set.out));
        QVERIFY(daemonLogged(*daemon, QStringLiteral("for layout 'Desk'")));

        // The combination applies the layout at once, and so does `tavorin apply`.
        QVERIFY(moveAway(*window));
        QVERIFY(pressKeys(QStringLiteral("super+shift+1")));
        QVERIFY(waitUntil([&] { return x_->rootFrame(*window) == saved; }));
        // The command's run goes in the daemon's queue: one asked for while the hotkey's run
        // of the same layout still goes on would be that run.
        QVERIFY(daemonLogged(*daemon, QStringLiteral("FINISHED APPLYING LAYOUT 'Desk'")));
        QVERIFY(moveAway(*window));
        QCOMPARE(tavorin({QStringLiteral("apply"), QStringLiteral("Desk")}).exitCode, 0);
        QCOMPARE(x_->rootFrame(*window), std::optional<QRect>(saved));

        // Cleared: released at once, so the press does nothing any more.
        QCOMPARE(
            tavorin({QStringLiteral("hotkey"), QStringLiteral("Desk"), QStringLiteral("--clear")})
                .exitCode,
            0);
        QVERIFY(
            daemonLogged(*daemon, QStringLiteral("HotkeyManager: Unregistered hotkey for layout")));
        QVERIFY(moveAway(*window));
        const QRect moved = *x_->rootFrame(*window);
        QVERIFY(pressKeys(QStringLiteral("super+shift+1")));
        QTest::qWait(300);
        QCOMPARE(x_->rootFrame(*window), std::optional<QRect>(moved));

        QCOMPARE(tavorin({QStringLiteral("schedules"), QStringLiteral("add"),
                          QStringLiteral("Mornings"), QStringLiteral("Desk"),
                          QStringLiteral("08:00-09:00"), QStringLiteral("weekdays")})
                     .exitCode,
                 0);
        QCOMPARE(tavorin({QStringLiteral("schedules"), QStringLiteral("on")}).exitCode, 0);
        const Run listed = tavorin({QStringLiteral("schedules")});
        QVERIFY2(listed.out.contains(QStringLiteral("Mornings")), qPrintable(listed.out));

        QCOMPARE(terminate(*daemon), 0);
        Preferences prefs(prefsPath());
        const auto layouts = decodeLayouts(prefs.bytes(prefkeys::layouts).value_or("")).layouts;
        QCOMPARE(layouts.size(), 1u);
        QCOMPARE(layouts[0].name, QStringLiteral("Desk"));
        QVERIFY(!layouts[0].hotkeyKeyCode);
        const auto schedules =
            decodeSchedules(prefs.bytes(prefkeys::schedules).value_or("")).schedules;
        QCOMPARE(schedules.size(), 1u);
        QCOMPARE(schedules[0].layoutId, layouts[0].id);
        QVERIFY(prefs.boolean(prefkeys::schedulesEnabled));
        client.kill();
    }

    // A call far beyond what a document may be inline, as large as what the bus library holds
    // of received messages before it stops reading (63 MiB), is refused, and the daemon goes
    // on answering: the command line is served, and SIGTERM stores everything and ends it.
    void aHugeCallLeavesTheDaemonAnswering() {
        // A bus of the standard session configuration: the tests' own refuses messages of more
        // than 32 MiB.
        DBusSession session;
        QVERIFY(session.start());
        busAddress_ = session.address();
        const auto ownBusAgain = qScopeGuard([&] {
            busAddress_.clear();
            QDBusConnection::disconnectFromBus(QStringLiteral("daemons-bus"));
        });
        std::unique_ptr<QProcess> daemon = startDaemon();
        QVERIFY(daemon);

        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("com.brontel.Tavorin"), QStringLiteral("/com/brontel/Tavorin"),
            QStringLiteral("com.brontel.Tavorin"), QStringLiteral("ImportLayouts"));
        // Characters of three bytes in UTF-8: 63 MiB on the bus for 42 MiB here.
        call << QString(63 * 1024 * 1024 / 3 + 1024, QChar(0x4E00));
        // Twice: whether the daemon stopped reading for good depended on which of its threads
        // let go of the call last.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QDBusMessage reply = bus().call(call, QDBus::Block, 60000);
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QVERIFY2(reply.errorMessage().startsWith(
                         QStringLiteral("the document is larger than 1 MiB")),
                     qPrintable(reply.errorMessage()));
            const Run listed = tavorin({QStringLiteral("layouts")});
            QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        }

        const Layout imported = makeEditorLayout(QStringLiteral("Imported"));
        const QString file = files_.filePath(QStringLiteral("after-huge-call.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(encodeLayouts({imported}).bytes);
        out.close();
        QCOMPARE(tavorin({QStringLiteral("import"), file}).exitCode, 0);
        QCOMPARE(terminate(*daemon), 0);
        QVERIFY(!daemonOnBus(bus()));
        const auto layouts =
            decodeLayouts(Preferences(prefsPath()).bytes(prefkeys::layouts).value_or("")).layouts;
        QCOMPARE(layouts.size(), 1u);
        QCOMPARE(layouts[0].id, imported.id);
    }

    // `tavorin apply` beside a running daemon is the daemon's run: queued after the run it is
    // doing (here one waiting for an application that never shows a window), reported with the
    // same summary, and marked applied as a hotkey's run is.
    void applyFromTheCommandLineIsTheDaemonsRun() {
        TestClient client(environment());
        QVERIFY(client.start());
        const auto window = openDeskWindow(client);
        QVERIFY(window);
        QCOMPARE(tavorin({QStringLiteral("capture"), QStringLiteral("Slow")}).exitCode, 0);
        QVERIFY(moveAway(*window));
        const QRect last = *x_->rootFrame(*window);
        QCOMPARE(tavorin({QStringLiteral("capture"), QStringLiteral("Last")}).exitCode, 0);

        // "Slow" also has the window of an application that starts but never shows one: its
        // run waits the full time for it before it places anything.
        QVERIFY(QDir().mkpath(files_.filePath(QStringLiteral("data/applications"))));
        QFile entry(
            files_.filePath(QStringLiteral("data/applications/org.example.Sleeper.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Sleeper\nExec=true\n");
        entry.close();
        Preferences prefs(prefsPath());
        std::vector<Layout> layouts =
            decodeLayouts(prefs.bytes(prefkeys::layouts).value_or("")).layouts;
        QCOMPARE(layouts.size(), 2u);
        WindowInfo sleeper = layouts[0].windows.front();
        sleeper.id = QUuid::createUuid();
        sleeper.appBundleId = QStringLiteral("org.example.Sleeper");
        sleeper.appName = QStringLiteral("Sleeper");
        layouts[0].windows.push_back(sleeper);
        QVERIFY(prefs.setBytes(prefkeys::layouts, encodeLayouts(layouts).bytes));

        std::unique_ptr<QProcess> daemon = startDaemon();
        QVERIFY(daemon);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("com.brontel.Tavorin"), QStringLiteral("/com/brontel/Tavorin"),
            QStringLiteral("com.brontel.Tavorin"), QStringLiteral("ApplyLayout"));
        call.setArguments({QStringLiteral("Slow")});
        QDBusPendingCall slow = QDBusConnection::sessionBus().asyncCall(call, 120000);
        QVERIFY(daemonLogged(*daemon, QStringLiteral("LayoutEngine: Waiting for Sleeper")));

        const Run applied = tavorin({QStringLiteral("apply"), QStringLiteral("Last")});
        QCOMPARE(applied.exitCode, 0);
        QCOMPARE(applied.out,
                 QStringLiteral("Applied 'Last': 1 placed, 0 already correct, 0 not found\n"));
        QVERIFY(daemonLogged(*daemon, QStringLiteral("FINISHED APPLYING LAYOUT 'Slow'")));
        QCOMPARE(x_->rootFrame(*window), std::optional<QRect>(last));
        slow.waitForFinished();
        QCOMPARE(slow.reply().type(), QDBusMessage::ReplyMessage);

        const Run json =
            tavorin({QStringLiteral("apply"), QStringLiteral("Last"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("name")).toString(), QStringLiteral("Last"));
        QCOMPARE(object.value(QStringLiteral("alreadyCorrect")).toInt(), 1);
        QCOMPARE(object.value(QStringLiteral("notPlaced")).toInt(), 0);

        QCOMPARE(terminate(*daemon), 0);
        const QStringList recent =
            Preferences(prefsPath()).stringList(prefkeys::recentlyApplied).value_or(QStringList());
        QCOMPARE(QUuid::fromString(recent.value(0)), layouts[1].id);
        QCOMPARE(QUuid::fromString(recent.value(1)), layouts[0].id);
        client.kill();
    }

    // `tavorin undo` asks the daemon to put back what its last run moved: refused before any
    // run and without a daemon, a window closed since is counted.
    void undoFromTheCommandLinePutsTheLastRunBack() {
        auto client = std::make_unique<TestClient>(environment());
        QVERIFY(client->start());
        const auto window = openDeskWindow(*client);
        QVERIFY(window);
        QCOMPARE(tavorin({QStringLiteral("capture"), QStringLiteral("Here")}).exitCode, 0);
        const QRect saved = *x_->rootFrame(*window);
        QVERIFY(moveAway(*window));
        const QRect moved = *x_->rootFrame(*window);

        const Run alone = tavorin({QStringLiteral("undo")});
        QCOMPARE(alone.exitCode, 1);
        QCOMPARE(
            alone.err,
            QStringLiteral("tavorin undo: There is nothing to undo: Tavorin is not running\n"));

        std::unique_ptr<QProcess> daemon = startDaemon();
        QVERIFY(daemon);
        const Run nothing = tavorin({QStringLiteral("undo")});
        QCOMPARE(nothing.exitCode, 1);
        QCOMPARE(nothing.err, QStringLiteral("tavorin undo: There is nothing to undo\n"));

        QCOMPARE(tavorin({QStringLiteral("apply"), QStringLiteral("Here")}).exitCode, 0);
        QCOMPARE(x_->rootFrame(*window), std::optional<QRect>(saved));
        const Run undone = tavorin({QStringLiteral("undo")});
        QCOMPARE(undone.err, QString());
        QCOMPARE(undone.out, QStringLiteral("Undid 'Here': 1 put back, 0 already in place\n"));
        QCOMPARE(undone.exitCode, 0);
        QVERIFY(waitUntil([&] { return x_->rootFrame(*window) == moved; }));
        QCOMPARE(tavorin({QStringLiteral("undo")}).exitCode, 1);

        QCOMPARE(tavorin({QStringLiteral("apply"), QStringLiteral("Here")}).exitCode, 0);
        client->kill();
        QVERIFY(x_->waitForGone(*window));
        const Run closed = tavorin({QStringLiteral("undo")});
        QCOMPARE(closed.out, QStringLiteral("Undid 'Here': 0 put back, 0 already in place, 1 "
                                            "closed since\n"));
        QCOMPARE(closed.exitCode, 0);
        QCOMPARE(terminate(*daemon), 0);
    }

    void withoutDaemonTheFilesAreUsed() {
        const Run saved =
            tavorin({QStringLiteral("profiles"), QStringLiteral("save"), QStringLiteral("Home")});
        QCOMPARE(saved.exitCode, 0);
        const Run listed = tavorin({QStringLiteral("profiles")});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY(listed.out.contains(QStringLiteral("Home")));
        QVERIFY(listed.out.contains(QStringLiteral("Left + Right")));

        const Run displays = tavorin({QStringLiteral("displays"), QStringLiteral("--json")});
        QCOMPARE(displays.exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(displays.out.toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("displayCount")).toInt(), 2);
        const QJsonObject match = object.value(QStringLiteral("match")).toObject();
        QCOMPARE(match.value(QStringLiteral("profile")).toString(), QStringLiteral("Home"));
        QCOMPARE(match.value(QStringLiteral("kind")).toString(), QStringLiteral("exact"));
        QCOMPARE(match.value(QStringLiteral("confidence")).toDouble(), 1.0);

        const Run text = tavorin({QStringLiteral("displays")});
        QVERIFY(
            text.out.contains(QStringLiteral("Matches profile 'Home' (exact, confidence 1.0)")));

        // Unknown layouts are refused and nothing is stored.
        const Run refused =
            tavorin({QStringLiteral("profiles"), QStringLiteral("save"), QStringLiteral("Other"),
                     QStringLiteral("--layout"), QStringLiteral("Nope")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(refused.err.contains(QStringLiteral("No layout named 'Nope'")));
        QCOMPARE(decodeDisplayProfiles(
                     Preferences(prefsPath()).bytes(prefkeys::displayProfiles).value_or(""))
                     .profiles.size(),
                 1u);
    }

    void configValues_data() {
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("get"); // `config get` afterwards
        const QString def = QStringLiteral("auto-apply off\ndisplay-change-delay 2\n");
        QTest::newRow("defaults") << QStringList{} << 0 << def;
        QTest::newRow("auto-apply on")
            << QStringList{QStringLiteral("auto-apply"), QStringLiteral("on")} << 0
            << QStringLiteral("auto-apply on\ndisplay-change-delay 2\n");
        QTest::newRow("half a second")
            << QStringList{QStringLiteral("display-change-delay"), QStringLiteral("0.5")} << 0
            << QStringLiteral("auto-apply off\ndisplay-change-delay 0.5\n");
        QTest::newRow("zero refused")
            << QStringList{QStringLiteral("display-change-delay"), QStringLiteral("0")} << 2 << def;
        QTest::newRow("not a number refused")
            << QStringList{QStringLiteral("display-change-delay"), QStringLiteral("soon")} << 2
            << def;
        QTest::newRow("infinity refused")
            << QStringList{QStringLiteral("display-change-delay"), QStringLiteral("inf")} << 2
            << def;
        QTest::newRow("yes is not on")
            << QStringList{QStringLiteral("auto-apply"), QStringLiteral("yes")} << 2 << def;
        QTest::newRow("unknown key")
            << QStringList{QStringLiteral("volume"), QStringLiteral("11")} << 2 << def;
    }

    void configValues() {
        QFETCH(QStringList, set);
        QFETCH(int, exitCode);
        QFETCH(QString, get);
        if (!set.isEmpty())
            QCOMPARE(tavorin(QStringList{QStringLiteral("config"), QStringLiteral("set")} + set)
                         .exitCode,
                     exitCode);
        const Run read = tavorin({QStringLiteral("config"), QStringLiteral("get")});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(read.out, get);
    }

    // The first key code whose keysyms hold `keysym`, from the server's keyboard mapping.
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym) const {
        xcb_connection_t* c = x_->connection();
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr);
        if (!reply)
            return std::nullopt;
        const auto guard = qScopeGuard([reply] { free(reply); });
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int i = 0; i < count * reply->keysyms_per_keycode; ++i) {
            if (syms[i] == keysym)
                return xcb_keycode_t(setup->min_keycode + i / reply->keysyms_per_keycode);
        }
        return std::nullopt;
    }

    QString listedHotkey(const QString& layout) {
        const Run listed = tavorin({QStringLiteral("layouts"), QStringLiteral("--json")});
        for (const QJsonValue& value : QJsonDocument::fromJson(listed.out.toUtf8()).array()) {
            if (value[QStringLiteral("name")].toString() == layout)
                return value[QStringLiteral("hotkey")].toString();
        }
        return QStringLiteral("(no layout %1)").arg(layout);
    }

    // What `tavorin layouts --json` prints is what `tavorin hotkey` takes, and the daemon
    // holds and logs the combination under the same words. One it cannot take (another client
    // grabbed it, or it is the quick switcher's) is refused with the reason and a failing
    // status, and the layout keeps the combination it had.
    void printedCombinationsGoBackInAndUntakeableOnesAreRefused() {
        QVERIFY(Preferences(prefsPath())
                    .setBytes(prefkeys::layouts,
                              encodeLayouts({makeEditorLayout(QStringLiteral("Desk"))}).bytes));
        std::unique_ptr<QProcess> daemon = startDaemon();
        QVERIFY(daemon);
        QVERIFY(daemonLogged(*daemon, QStringLiteral("Registered Quick Switcher hotkey "
                                                     "Super+Shift+L")));
        const std::pair<const char*, const char*> table[] = {
            {"super+alt+1", "Super+Alt+1"},
            {"ctrl+shift+f5", "Control+Shift+F5"},
            {"super+page_up", "Super+Page Up"},
            {"meta+minus", "Super+-"},
            {"alt+keypad 7", "Alt+Keypad 7"},
            {"shift+super+alt+ctrl+space", "Super+Control+Alt+Shift+Space"},
        };
        for (const auto& [typed, shown] : table) {
            const Run set = tavorin(
                {QStringLiteral("hotkey"), QStringLiteral("Desk"), QString::fromUtf8(typed)});
            QVERIFY2(set.exitCode == 0, qPrintable(set.err));
            const QString listed = listedHotkey(QStringLiteral("Desk"));
            QCOMPARE(listed, QString::fromUtf8(shown));
            const Run again = tavorin({QStringLiteral("hotkey"), QStringLiteral("Desk"), listed});
            QVERIFY2(again.exitCode == 0, qPrintable(again.err));
            QCOMPARE(listedHotkey(QStringLiteral("Desk")), listed);
            QVERIFY(daemonLogged(*daemon, QStringLiteral("HotkeyManager: Registered hotkey '") +
                                              listed + QStringLiteral("' for layout 'Desk'")));
        }
        QVERIFY(tavorin({QStringLiteral("hotkey"), QStringLiteral("Desk"),
                         QStringLiteral("Super+Alt+1")})
                    .exitCode == 0);

        // The harness's connection plays the other program: it grabs Super+Alt+2 first.
        const auto two = keycodeOf(0x32);
        QVERIFY(two);
        xcb_connection_t* other = x_->connection();
        const quint16 superAlt = XCB_MOD_MASK_4 | XCB_MOD_MASK_1;
        QVERIFY(!xcb_request_check(other,
                                   xcb_grab_key_checked(other, 1, x_->root(), superAlt, *two,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        const auto ungrab = qScopeGuard([&] {
            xcb_ungrab_key(other, *two, x_->root(), superAlt);
            xcb_flush(other);
        });
        const std::pair<const char*, const char*> refusals[] = {
            {"super+alt+2", "tavorin hotkey: Another program already uses Super+Alt+2.\n"},
            {"super+shift+l", "tavorin hotkey: Super+Shift+L opens the quick switcher.\n"},
        };
        for (const auto& [typed, message] : refusals) {
            const Run refused = tavorin(
                {QStringLiteral("hotkey"), QStringLiteral("Desk"), QString::fromUtf8(typed)});
            QCOMPARE(refused.exitCode, 1);
            QCOMPARE(refused.err, QString::fromUtf8(message));
            QCOMPARE(listedHotkey(QStringLiteral("Desk")), QStringLiteral("Super+Alt+1"));
        }
        // The combination it had is still held: its press applies the layout.
        daemonLog_.clear();
        QVERIFY(pressKeys(QStringLiteral("super+alt+1")));
        QVERIFY(daemonLogged(*daemon,
                             QStringLiteral("LayoutEngine: ========== APPLYING LAYOUT 'Desk'")));
        QCOMPARE(terminate(*daemon), 0);
    }

    // The X server restarts under the daemon: while it is gone an apply call fails instead of
    // reporting success, and once it is back the hotkeys work again without a restart.
    void hotkeysComeBackAfterTheServerRestarts() {
        Layout desk = makeEditorLayout(QStringLiteral("Desk"));
        desk.hotkeyModifiers = 0x120000; // super+shift
        desk.hotkeyKeyCode = 18;         // 1
        QVERIFY(Preferences(prefsPath()).setBytes(prefkeys::layouts, encodeLayouts({desk}).bytes));
        std::unique_ptr<QProcess> daemon = startDaemon();
        QVERIFY(daemon);
        QVERIFY(daemonLogged(*daemon, QStringLiteral("HotkeyManager: Registered hotkey")));

        x_->stopServer();
        QVERIFY(daemonLogged(*daemon, QStringLiteral("X11Connection: Lost the connection")));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("com.brontel.Tavorin"), QStringLiteral("/com/brontel/Tavorin"),
            QStringLiteral("com.brontel.Tavorin"), QStringLiteral("ApplyLayout"));
        call.setArguments({QStringLiteral("Desk")});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QVERIFY2(reply.errorMessage().startsWith(QStringLiteral("the display is gone")),
                 qPrintable(reply.errorMessage()));

        QVERIFY2(x_->startServerAgain(), qPrintable(x_->errorText()));
        QVERIFY(daemonLogged(*daemon, QStringLiteral("X11Connection: Reconnected to X display")));
        QVERIFY(daemonLogged(*daemon, QStringLiteral("HotkeyManager: Registered 1 hotkeys")));
        daemonLog_.clear();
        QVERIFY(pressKeys(QStringLiteral("super+shift+1")));
        QVERIFY(daemonLogged(*daemon,
                             QStringLiteral("LayoutEngine: ========== APPLYING LAYOUT 'Desk'")));
        QCOMPARE(terminate(*daemon), 0);
        // Later tests expect the monitors the first server had.
        QVERIFY(x_->setMonitor(QStringLiteral("*Left"), QRect(0, 0, 960, 1080),
                               QStringLiteral("screen")));
        QVERIFY(x_->setMonitor(QStringLiteral("Right"), QRect(960, 0, 960, 1080),
                               QStringLiteral("none")));
    }
};

QTEST_GUILESS_MAIN(DaemonEndToEndTest)
#include "DaemonEndToEndTest.moc"
