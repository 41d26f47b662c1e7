// Many `tavorin` commands changing the stores at once, the way a user's scripts, cron jobs and
// key bindings do: captures, imports and schedule additions started together, without a
// daemon, with one, with one starting in the middle, and from a second session bus. Every
// change a command acknowledged with status 0 must be in the file at the end.
#include "DBusSession.h"
#include "TestClient.h"
#include "XHarness.h"
#include "app/EditorLayout.h"
#include "app/TavorinRun.h"

#include "model/LayoutJson.h"
#include "model/ScheduleJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// The four ways the stress test can run beside the resident daemon. None has no daemon at all.
// Running starts the daemon and waits until it has registered before any command is launched.
// StartingMidway starts it, without waiting, once half the commands are already running.
// OnOtherBus runs the daemon on the test's own bus, while the commands use a second bus where they
// cannot see it.
enum class Daemon { None, Running, StartingMidway, OnOtherBus };

// One command launched without waiting. It keeps the name it should add, so that once it has
// exited the test can look for that name in the stored layouts or schedules.
struct Launched {
    QStringList args;
    QString name; // of the layout or schedule it adds
    // Chooses which decoded set the name is checked against: schedules when true, layouts
    // otherwise.
    bool isSchedule = false;
    // Held by unique_ptr because QProcess cannot be copied. This lets Launched values be moved
    // into the vector.
    std::unique_ptr<QProcess> process;
};

} // namespace

// The X server and its one managed window are set up once for every test. Each test function and
// each data row gets a fresh configuration folder from init.
class ConcurrentChangesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XHarness> x_;
    // Kept for the whole run so that the window opened in initTestCase stays open for every test.
    std::unique_ptr<TestClient> client_;
    // Replaced in init. The old QTemporaryDir removes its folder, so each test starts with no
    // preferences file and no runtime folder.
    std::unique_ptr<QTemporaryDir> files_;

    // Builds the environment for a daemon or command: the X harness's environment, plus the
    // configuration home and a runtime folder inside the temporary folder, plus the given bus. The
    // runtime folder is not created here, so tests call mkpath on it first.
    QProcessEnvironment environment(const QString& busAddress,
                                    const QString& runtime = QStringLiteral("runtime")) const {
        QProcessEnvironment env = x_->environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), files_->path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), files_->filePath(runtime));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return env;
    }
    // The same environment, on the test's own session bus.
    QProcessEnvironment environment() const {
        return environment(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    }
    // The preferences file the daemon and commands use under XDG_CONFIG_HOME. Tests seed it and
    // read it back directly through Preferences.
    QString prefsPath() const {
        return files_->filePath(QStringLiteral("tavorin/preferences.json"));
    }

    // Asks the bus whether the daemon's well-known name is owned. value() blocks until the bus
    // answers.
    static bool daemonOn(const QDBusConnection& bus) {
        return bus.interface()->isServiceRegistered(QStringLiteral("com.brontel.Tavorin")).value();
    }

    // Starts `tavorin daemon` with its stderr forwarded to the test's own output. With waitForIt
    // it polls for up to 15 s for registration, but always on the test's own session bus, so
    // callers pass an environment on that bus. On a timeout it returns nullptr, and destroying the
    // QProcess kills the daemon. Without waitForIt it returns at once.
    std::unique_ptr<QProcess> startDaemon(const QProcessEnvironment& env, bool waitForIt) {
        auto daemon = std::make_unique<QProcess>();
        daemon->setProcessEnvironment(env);
        daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon->start(tavorinPath(), {QStringLiteral("daemon")});
        if (waitForIt && !waitUntil([] { return daemonOn(QDBusConnection::sessionBus()); }, 15000))
            return nullptr;
        return daemon;
    }

    // Sends SIGTERM and waits up to 15 s. It returns -1 on a timeout or a crash, otherwise the
    // exit code. Tests expect 0, which means a clean shutdown that includes the daemon's final
    // save.
    static int terminate(QProcess& daemon) {
        ::kill(static_cast<pid_t>(daemon.processId()), SIGTERM);
        if (!daemon.waitForFinished(15000) || daemon.exitStatus() != QProcess::NormalExit)
            return -1;
        return daemon.exitCode();
    }

    // Starts a command and returns at once. Its stderr stays in the process channel, so the stress
    // test can print the reason when a change is not acknowledged.
    Launched launch(const QStringList& args, const QString& name, bool isSchedule,
                    const QProcessEnvironment& env) {
        Launched launched{args, name, isSchedule, std::make_unique<QProcess>()};
        launched.process->setProcessEnvironment(env);
        launched.process->start(tavorinPath(), args);
        return launched;
    }

private Q_SLOTS:
    // The session bus must already be connected, because the harness and every daemon rely on it.
    // The window opened here is waited on until the window manager manages it.
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        x_ = std::make_unique<XHarness>();
        QVERIFY2(x_->start(), qPrintable(x_->errorText()));
        client_ = std::make_unique<TestClient>(x_->environment());
        QVERIFY(client_->start());
        ClientWindowSpec spec;
        spec.title = QStringLiteral("Busy window");
        spec.geometry = QRect(100, 100, 400, 300);
        const auto window = client_->open(spec);
        QVERIFY(window && x_->waitForManaged(*window));
    }

    // Asserts that no daemon is left on the bus. Any test that leaves its daemon running makes the
    // next test fail here.
    void init() {
        files_ = std::make_unique<QTemporaryDir>();
        QVERIFY(!daemonOn(QDBusConnection::sessionBus()));
    }

    void acknowledgedChangesAreNeverLost_data() {
        QTest::addColumn<Daemon>("daemon");
        QTest::newRow("no daemon") << Daemon::None;
        QTest::newRow("daemon running") << Daemon::Running;
        QTest::newRow("daemon starting midway") << Daemon::StartingMidway;
        QTest::newRow("daemon on another bus") << Daemon::OnOtherBus;
    }
    // Every command that exits with status 0 must have its change in the file once all commands
    // and the daemon have ended. Commands that fail are allowed and are only logged.
    void acknowledgedChangesAreNeverLost() {
        QFETCH(Daemon, daemon);
        // Gives 45 commands in all: 15 imports, 15 captures and 15 schedule additions.
        constexpr int perKind = 15;
        // The layout the schedules name.
        QVERIFY(Preferences(prefsPath())
                    .setBytes(prefkeys::layouts,
                              encodeLayouts({makeEditorLayout(QStringLiteral("Base"))}).bytes));
        // XDG_RUNTIME_DIR points to this folder, so it must exist before any daemon or command
        // starts.
        QDir().mkpath(files_->filePath(QStringLiteral("runtime")));

        // Started only in the OnOtherBus row. Otherwise it stays idle and the commands use the
        // test's bus.
        DBusSession otherBus;
        QString commandBus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (daemon == Daemon::OnOtherBus) {
            QVERIFY(otherBus.start());
            commandBus = otherBus.address();
        }
        std::unique_ptr<QProcess> resident;
        // In OnOtherBus the daemon gets environment(), which is the test's bus. Only the commands
        // get commandBus.
        if (daemon == Daemon::Running || daemon == Daemon::OnOtherBus) {
            resident = startDaemon(environment(), true);
            QVERIFY(resident);
        }

        // One environment shared by every launched command.
        const QProcessEnvironment env = environment(commandBus);
        std::vector<Launched> launched;
        // Each iteration writes its import file completely before launching the import that reads
        // it, then launches the capture and the schedule addition right after it.
        for (int i = 0; i < perKind; ++i) {
            const QString layout = QStringLiteral("Imported %1").arg(i);
            const QString file = files_->filePath(QStringLiteral("import-%1.json").arg(i));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(encodeLayouts({makeEditorLayout(layout)}).bytes);
            out.close();
            launched.push_back(launch({QStringLiteral("import"), file}, layout, false, env));
            const QString capture = QStringLiteral("Captured %1").arg(i);
            launched.push_back(launch({QStringLiteral("capture"), capture}, capture, false, env));
            const QString schedule = QStringLiteral("Schedule %1").arg(i);
            launched.push_back(launch({QStringLiteral("schedules"), QStringLiteral("add"), schedule,
                                       QStringLiteral("Base"), QStringLiteral("08:00-09:00"),
                                       QStringLiteral("daily")},
                                      schedule, true, env));
            // perKind / 2 is 7, so the daemon starts after 8 iterations, that is after 24 of the
            // 45 commands. The remaining 21 are launched while it comes up.
            if (daemon == Daemon::StartingMidway && i == perKind / 2) {
                resident = startDaemon(environment(), false);
                QVERIFY(resident);
            }
        }
        // Counted only for the summary log. Success is judged by the comparison that follows.
        int acknowledged = 0;
        for (Launched& l : launched) {
            // Each command gets up to 120 s. A hung command ends the test row here.
            QVERIFY(l.process->waitForFinished(120000));
            if (l.process->exitStatus() == QProcess::NormalExit && l.process->exitCode() == 0)
                ++acknowledged;
        }
        // A midway daemon was started without waiting, so its registration is confirmed before
        // SIGTERM. A status of 0 then also covers its final save.
        if (resident) {
            if (daemon == Daemon::StartingMidway)
                QVERIFY(waitUntil([] { return daemonOn(QDBusConnection::sessionBus()); }, 15000));
            QCOMPARE(terminate(*resident), 0);
        }

        // Read only after every writer has ended, so the file holds the final result.
        Preferences prefs(prefsPath());
        QSet<QString> names;
        for (const Layout& layout :
             decodeLayouts(prefs.bytes(prefkeys::layouts).value_or("")).layouts)
            names.insert(layout.name);
        QSet<QString> scheduleNames;
        for (const LayoutSchedule& schedule :
             decodeSchedules(prefs.bytes(prefkeys::schedules).value_or("")).schedules)
            scheduleNames.insert(schedule.name);
        // Collects names acknowledged with status 0 but missing from the file. Commands with other
        // statuses are only reported along with their stderr.
        QStringList lost;
        for (const Launched& l : launched) {
            const bool ok = l.process->exitCode() == 0;
            const bool present =
                l.isSchedule ? scheduleNames.contains(l.name) : names.contains(l.name);
            if (ok && !present)
                lost << l.name;
            if (!ok)
                qInfo("not acknowledged: %s: %s", qPrintable(l.args.join(u' ')),
                      l.process->readAllStandardError().constData());
        }
        // Subtracting 1 removes the seeded "Base" layout from the count. For example, 15 imports
        // and 15 captures all stored give 31 names, printed as 30. Names that repeat collapse in
        // the sets.
        qInfo("%s: %d of %d changes acknowledged, %lld layouts and %lld schedules stored, %lld "
              "lost",
              QTest::currentDataTag(), acknowledged, int(launched.size()), qint64(names.size() - 1),
              qint64(scheduleNames.size()), qint64(lost.size()));
        // The failure message lists every lost name.
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QStringLiteral(", "))));
    }

    // One resident owner per configuration folder, whatever its bus or runtime folder: a
    // second daemon started elsewhere refuses to start, and a command from there reaches the
    // running one.
    void secondBusReachesTheOneDaemon_data() {
        QTest::addColumn<QString>("runtime"); // of the second daemon and the commands
        QTest::newRow("same runtime folder") << QStringLiteral("runtime");
        QTest::newRow("another runtime folder") << QStringLiteral("elsewhere");
    }
    // Both rows check that a second daemon is refused and that commands from the other bus reach
    // the running daemon.
    void secondBusReachesTheOneDaemon() {
        QFETCH(QString, runtime);
        // In the "same runtime folder" row both paths are the same folder, and the second mkpath
        // does nothing.
        QDir().mkpath(files_->filePath(QStringLiteral("runtime")));
        QDir().mkpath(files_->filePath(runtime));
        std::unique_ptr<QProcess> resident = startDaemon(environment(), true);
        QVERIFY(resident);
        DBusSession otherBus;
        QVERIFY(otherBus.start());
        // The other bus, together with this row's runtime folder, for both the second daemon and
        // the commands.
        const QProcessEnvironment elsewhere = environment(otherBus.address(), runtime);

        // The refusal must name the resident's pid, even though the second daemon sees neither its
        // bus nor, in one row, its runtime folder.
        const Run second = runTavorin({QStringLiteral("daemon")}, elsewhere);
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(QStringLiteral("A Tavorin daemon is already running for this "
                                                    "user (pid %1")
                                         .arg(resident->processId())),
                 qPrintable(second.err));

        // Both commands run from the other bus. The listing on the test's bus then has to show the
        // capture, which proves the capture went into the running daemon's state.
        const Run listed = runTavorin({QStringLiteral("layouts")}, elsewhere);
        QCOMPARE(listed.exitCode, 0);
        const Run captured =
            runTavorin({QStringLiteral("capture"), QStringLiteral("From elsewhere")}, elsewhere);
        QCOMPARE(captured.exitCode, 0);
        const Run shown = runTavorin({QStringLiteral("layouts")}, environment());
        QVERIFY2(shown.out.contains(QStringLiteral("From elsewhere")), qPrintable(shown.out));
        // Nothing was seeded, so after the final save the file holds exactly the one capture.
        QCOMPARE(terminate(*resident), 0);
        const auto layouts =
            decodeLayouts(Preferences(prefsPath()).bytes(prefkeys::layouts).value_or("")).layouts;
        QCOMPARE(layouts.size(), size_t(1));
    }

    // A running daemon that cannot be reached is never written around: the command fails
    // with the reason instead of claiming the change will be taken later.
    void unreachableDaemonIsReportedNotBypassed() {
        QDir().mkpath(files_->filePath(QStringLiteral("runtime")));
        std::unique_ptr<QProcess> resident = startDaemon(environment(), true);
        QVERIFY(resident);
        // A record naming a bus nobody listens on, as after the daemon's bus went away.
        QFile record(files_->filePath(QStringLiteral("tavorin/resident.lock")));
        // The record is rewritten in place. Its first line, read along with its newline, is kept.
        // What follows is replaced by an address whose socket path in the temporary folder has no
        // listener.
        QVERIFY(record.open(QIODevice::ReadWrite));
        const QByteArray pid = record.readLine();
        QVERIFY(record.resize(0));
        record.write(pid + "unix:path=" + QFile::encodeName(files_->filePath("gone")) + "\n");
        record.close();
        DBusSession otherBus;
        QVERIFY(otherBus.start());
        // From a bus where the daemon is not visible, and with the recorded address dead, the
        // command has to fail and name the resident's pid instead of writing the file itself.
        const Run captured = runTavorin({QStringLiteral("capture"), QStringLiteral("Lost?")},
                                        environment(otherBus.address()));
        QCOMPARE(captured.exitCode, 1);
        QVERIFY2(captured.err.contains(QStringLiteral("Tavorin's daemon (pid %1) owns the stores")
                                           .arg(resident->processId())),
                 qPrintable(captured.err));
        // The daemon's final save must not contain the capture. "[]" stands for the case where the
        // key was never stored.
        QCOMPARE(terminate(*resident), 0);
        QVERIFY(decodeLayouts(Preferences(prefsPath()).bytes(prefkeys::layouts).value_or("[]"))
                    .layouts.empty());
    }

    // A layouts document of tens of megabytes goes to the daemon as a file handed over, not
    // as one message: the daemon takes it and goes on answering.
    void largeImportKeepsTheDaemonAnswering() {
        QDir().mkpath(files_->filePath(QStringLiteral("runtime")));
        std::vector<Layout> big;
        Layout sample = makeEditorLayout(QStringLiteral("Big"));
        std::vector<WindowInfo> windows;
        // 20 windows, each with a 2500-character title, make 50,000 title characters per layout.
        // Across 1200 layouts that is 60,000,000 characters, above the 55 MiB (57,671,680) lower
        // bound checked below.
        for (int i = 0; i < 20; ++i) {
            WindowInfo w = sample.windows.front();
            // Fresh window and layout ids for each copy. Every layout keeps the name "Big".
            w.id = QUuid::createUuid();
            w.windowTitle = QString(2500, u'x');
            windows.push_back(w);
        }
        sample.windows = windows;
        for (int i = 0; i < 1200; ++i) {
            sample.id = QUuid::createUuid();
            big.push_back(sample);
        }
        const QByteArray document = encodeLayouts(big).bytes;
        // The document must be large, yet below maxLayoutsDocumentBytes so that the import is
        // allowed at all.
        QVERIFY2(document.size() > 55 * 1024 * 1024 && document.size() < maxLayoutsDocumentBytes,
                 qPrintable(QString::number(document.size())));
        const QString file = files_->filePath(QStringLiteral("big.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(document);
        out.close();

        std::unique_ptr<QProcess> resident = startDaemon(environment(), true);
        QVERIFY(resident);
        // The import has to succeed, and the listing that follows has to answer and show "Big".
        const Run imported = runTavorin({QStringLiteral("import"), file}, environment());
        QCOMPARE(imported.exitCode, 0);
        const Run listed =
            runTavorin({QStringLiteral("layouts"), QStringLiteral("--json")}, environment());
        QCOMPARE(listed.exitCode, 0);
        QVERIFY(listed.out.contains(QStringLiteral("\"Big\"")));
        QCOMPARE(terminate(*resident), 0);
    }

    // A process that keeps the preferences lock (a stopped command, a backup tool) stalls
    // nothing for good: a command gives up after its bounded wait, and so does the daemon's
    // answer. Either way the change the command reports as failed is never stored later, so a
    // script that tries again makes no duplicate.
    void heldLockStallsNothing() {
        QDir().mkpath(files_->filePath(QStringLiteral("runtime")));
        // The lock file is opened directly in the configuration folder, which nothing may have
        // created yet.
        QDir().mkpath(QFileInfo(prefsPath()).absolutePath());
        // O_CLOEXEC keeps the daemon and the commands from inheriting this descriptor. flock
        // belongs to the open file description, so an inherited copy would keep the lock held
        // after close.
        const int holder = ::open(QFile::encodeName(prefsPath() + ".lock").constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(holder >= 0);
        // Nothing else holds the lock yet, so the blocking LOCK_EX returns at once.
        QCOMPARE(::flock(holder, LOCK_EX), 0);

        const QString file = files_->filePath(QStringLiteral("import.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(encodeLayouts({makeEditorLayout(QStringLiteral("While locked"))}).bytes);
        out.close();
        // With no daemon the import takes the lock itself, waits its bounded 10 s, and fails with
        // status 1.
        const Run alone = runTavorin({QStringLiteral("import"), file}, environment());
        QCOMPARE(alone.exitCode, 1);
        QVERIFY2(alone.err.contains(QStringLiteral("preferences.json.lock is held by another "
                                                   "process and was not released within 10 s")),
                 qPrintable(alone.err));

        // Started while the lock is still held. It must register within startDaemon's 15 s.
        std::unique_ptr<QProcess> resident = startDaemon(environment(), true);
        QVERIFY(resident);
        const QStringList capture{QStringLiteral("capture"),
                                  QStringLiteral("Captured while locked")};
        // The capture goes through the daemon and must fail. The listing then confirms that the
        // daemon's state did not take it either.
        const Run captured = runTavorin(capture, environment());
        QCOMPARE(captured.exitCode, 1);
        QVERIFY2(captured.err.contains(QStringLiteral("the layout was not added - "
                                                      "preferences.json.lock is held by another "
                                                      "process")),
                 qPrintable(captured.err));
        const Run listed = runTavorin({QStringLiteral("layouts")}, environment());
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(!listed.out.contains(QStringLiteral("Captured while locked")),
                 qPrintable(listed.out));

        ::close(holder);
        // The same capture succeeds once the lock is released. The file then holds only that
        // layout, with nothing from the failed import and no second copy of the capture.
        const Run retried = runTavorin(capture, environment());
        QCOMPARE(retried.exitCode, 0);
        QCOMPARE(terminate(*resident), 0);
        const auto layouts =
            decodeLayouts(Preferences(prefsPath()).bytes(prefkeys::layouts).value_or("")).layouts;
        QCOMPARE(layouts.size(), size_t(1));
        QCOMPARE(layouts[0].name, QStringLiteral("Captured while locked"));
    }

    // Every change a command asks for is either stored before the command succeeds, or not
    // made at all: with the lock held past the command's wait, the command fails, the running
    // daemon shows everything as it was, and nothing of the change reaches the file later
    // (the daemon's last save at its end included).
    void changeNotStoredIsNotMade_data() {
        QTest::addColumn<bool>("withDaemon");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("key");       // of the preferences the change would touch
        QTest::addColumn<QStringList>("shown"); // the command showing that part of the stores
        // A bare file name. changeNotStoredIsNotMade replaces it with the full path inside the
        // temporary folder.
        const QString file = QStringLiteral("import.json");
        const QStringList layouts{QStringLiteral("layouts"), QStringLiteral("--json")};
        const QStringList schedules{QStringLiteral("schedules"), QStringLiteral("--json")};
        const auto row = [](const char* name, bool daemon, const QStringList& args,
                            const char* failure, const QString& key, const QStringList& shown) {
            QTest::newRow(name) << daemon << args << QString::fromLatin1(failure) << key << shown;
        };
        // The only row without a daemon. All the others send the change through a running daemon.
        row("import, no daemon", false, {QStringLiteral("import"), file},
            "Failed to import: the layouts were not added - ", prefkeys::layouts, layouts);
        row("import", true, {QStringLiteral("import"), file},
            "Failed to import: the layouts were not added - ", prefkeys::layouts, layouts);
        row("schedules add", true,
            {QStringLiteral("schedules"), QStringLiteral("add"), QStringLiteral("Evening"),
             QStringLiteral("Base"), QStringLiteral("18:00-19:00"), QStringLiteral("daily")},
            "the schedule was not added - ", prefkeys::schedules, schedules);
        row("schedules remove", true,
            {QStringLiteral("schedules"), QStringLiteral("remove"), QStringLiteral("Morning")},
            "the schedule was not removed - ", prefkeys::schedules, schedules);
        // The key checked in the file is the switch itself, while the visible effect is read from
        // the schedules listing.
        row("schedules on", true, {QStringLiteral("schedules"), QStringLiteral("on")},
            "the schedules were not switched on - ", prefkeys::schedulesEnabled, schedules);
        row("hotkey set", true,
            {QStringLiteral("hotkey"), QStringLiteral("Base"), QStringLiteral("ctrl+alt+3")},
            "the hotkey was not set - ", prefkeys::layouts, layouts);
        row("hotkey clear", true,
            {QStringLiteral("hotkey"), QStringLiteral("Base"), QStringLiteral("--clear")},
            "the hotkey was not cleared - ", prefkeys::layouts, layouts);
        row("profiles save", true,
            {QStringLiteral("profiles"), QStringLiteral("save"), QStringLiteral("Desk")},
            "the profile was not saved - ", prefkeys::displayProfiles,
            {QStringLiteral("profiles"), QStringLiteral("--json")});
        // No listing command is given, so the before and after outputs are both empty. Only the
        // stored JSON comparison applies to this row.
        row("config set auto-apply", true,
            {QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("auto-apply"),
             QStringLiteral("on")},
            "the setting was not changed - ", prefkeys::autoApplyEnabled, {});
    }
    // For each row: a change made while the lock is held must fail, leave the visible listing
    // unchanged, and never reach the file, even after the daemon's final save.
    void changeNotStoredIsNotMade() {
        QFETCH(bool, withDaemon);
        QFETCH(QStringList, args);
        QFETCH(QString, failure);
        QFETCH(QString, key);
        QFETCH(QStringList, shown);
        QDir().mkpath(files_->filePath(QStringLiteral("runtime")));
        // A layout with a hotkey and a schedule (switched off: it never applies) to change, and
        // no profiles yet: the daemon's first save writes nothing then.
        Preferences seeded(prefsPath());
        // Seeded directly, before any daemon exists. The "[]" profiles give the rows something
        // that a failed save must leave untouched.
        QVERIFY(seeded.setBytes(prefkeys::layouts,
                                encodeLayouts({makeEditorLayout(QStringLiteral("Base"))}).bytes));
        QVERIFY(seeded.setBytes(prefkeys::displayProfiles, "[]"));
        // No daemon is running yet, so this hotkey and the schedule below go straight to the file.
        QCOMPARE(runTavorin({QStringLiteral("hotkey"), QStringLiteral("Base"),
                             QStringLiteral("ctrl+alt+2")},
                            environment())
                     .exitCode,
                 0);
        // Morning is added switched off. It gives the remove row a schedule to remove.
        QCOMPARE(runTavorin({QStringLiteral("schedules"), QStringLiteral("add"),
                             QStringLiteral("Morning"), QStringLiteral("Base"),
                             QStringLiteral("08:00-09:00"), QStringLiteral("daily"),
                             QStringLiteral("--disabled")},
                            environment())
                     .exitCode,
                 0);
        // Written for the import rows. The other rows ignore it.
        QFile out(files_->filePath(QStringLiteral("import.json")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(encodeLayouts({makeEditorLayout(QStringLiteral("While locked"))}).bytes);
        out.close();

        std::unique_ptr<QProcess> resident;
        if (withDaemon) {
            resident = startDaemon(environment(), true);
            QVERIFY(resident);
        }
        // Runs the row's listing command, or returns an empty Run when the row has none, so before
        // and after can always be compared.
        const auto show = [&] {
            return shown.isEmpty() ? Run{} : runTavorin(shown, environment());
        };
        const Run before = show();
        // A snapshot of the key's JSON before the lock is taken. A missing key is compared as
        // "none".
        const std::optional<QByteArray> stored = Preferences(prefsPath()).storedJson(key);

        // Locked only after the seeding, the daemon start and the snapshot, so only the changing
        // command runs into it.
        const int holder = ::open(QFile::encodeName(prefsPath() + ".lock").constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        // Replaces the bare file name with the absolute path. The row arguments hold no other
        // string containing it.
        QStringList command = args;
        command.replaceInStrings(QStringLiteral("import.json"),
                                 files_->filePath(QStringLiteral("import.json")));
        const Run changed = runTavorin(command, environment());
        // The match ignores case because the failure text may start the message or follow the
        // command's own words.
        QCOMPARE(changed.exitCode, 1);
        // The failure starts the message (in capitals) or follows the command's own words.
        QVERIFY2(changed.err.contains(failure + QStringLiteral("preferences.json.lock is held by "
                                                               "another process"),
                                      Qt::CaseInsensitive),
                 qPrintable(changed.err));
        // Identical output and status mean the daemon's state did not take the refused change.
        const Run after = show();
        QCOMPARE(after.exitCode, before.exitCode);
        QCOMPARE(after.out, before.out);

        ::close(holder);
        // The lock is released before SIGTERM so the final save can take it. Status 0 plus
        // unchanged stored JSON shows the refused change was not written then either.
        if (resident)
            QCOMPARE(terminate(*resident), 0);
        const std::optional<QByteArray> storedAfter = Preferences(prefsPath()).storedJson(key);
        QCOMPARE(storedAfter.value_or("none"), stored.value_or("none"));
    }
};

// Runs the test with a QCoreApplication and no GUI application object.
QTEST_GUILESS_MAIN(ConcurrentChangesTest)
#include "ConcurrentChangesTest.moc"
