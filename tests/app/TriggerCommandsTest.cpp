// Drives the real `tavorin` binary for hotkeys and schedules with a private configuration
// folder and no running Tavorin: what is stored, what is printed, and bad input that must
// change nothing.
#include "app/TavorinRun.h"
#include "model/LayoutJson.h"
#include "model/ScheduleJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "triggers/KeyCombination.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace tavorin;

namespace {

// Builds each seeded layout with a fixed clock, so the stored creation time does not depend on
// when the test runs; only the name differs between calls.
Layout makeLayout(const QString& name) {
    ManualClock clock(QDateTime(QDate(2026, 2, 3), QTime(4, 5), QTimeZone::utc()));
    return Layout::make(name, QStringLiteral("star"), {}, {}, clock);
}

} // namespace

// Each test runs the binary as a child process against a fresh temporary configuration folder,
// then reads the stored preferences directly through Preferences to check what the command wrote
// or left alone.
class TriggerCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    // The layouts written before every test, in this order: Work, Play and two named Twin. Tests
    // index storedLayouts() by this order and use seeded_[1].id to name Play by its id.
    std::vector<Layout> seeded_;

    QString prefsPath() const {
        // The file sits under the temporary folder because tavorin() points XDG_CONFIG_HOME there;
        // the checks read the same path the binary is run against.
        return home_->filePath(QStringLiteral("tavorin/preferences.json"));
    }
    std::vector<Layout> storedLayouts() const {
        // An absent layouts key decodes as an empty JSON array, so a missing entry yields no
        // layouts instead of a decoding failure.
        return decodeLayouts(Preferences(prefsPath()).bytes(prefkeys::layouts).value_or("[]"))
            .layouts;
    }
    // Empty when nothing was ever stored under the schedules key; scheduleRefusals relies on that
    // to show a refused command wrote nothing at all.
    std::optional<QByteArray> storedScheduleBytes() const {
        return Preferences(prefsPath()).bytes(prefkeys::schedules);
    }
    std::vector<LayoutSchedule> storedSchedules() const {
        // Same fallback as storedLayouts: no stored schedules decode as an empty list.
        return decodeSchedules(storedScheduleBytes().value_or("[]")).schedules;
    }

    Run tavorin(const QStringList& args) const {
        // Starts from the whole system environment so everything else the binary reads stays as in
        // the test process; only the configuration folder and the session bus are replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->path());
        // No session bus: the commands must not find a running Tavorin of the developer's.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home_->filePath(QStringLiteral("no-bus")));
        // runTavorin leaves exitCode at -1 after a timeout or crash, so every QCOMPARE on the exit
        // code also catches those.
        return runTavorin(args, env);
    }

private Q_SLOTS:
    void init() {
        // Qt Test calls init before each test function; replacing the pointer deletes the previous
        // folder, so no test sees hotkeys or schedules another one stored.
        home_ = std::make_unique<QTemporaryDir>();
        seeded_ = {makeLayout("Work"), makeLayout("Play"), makeLayout("Twin"), makeLayout("Twin")};
        // Writes the seeded layouts before any command runs; the test stops here if the write
        // fails, instead of failing later for an unrelated reason.
        QVERIFY(Preferences(prefsPath()).setBytes(prefkeys::layouts, encodeLayouts(seeded_).bytes));
    }

    void hotkeySetAndClear() {
        Run run = tavorin({"hotkey", "Work", "super+shift+1"});
        QCOMPARE(run.exitCode, 0);
        // The expected text comes from hotkeyDisplayString rather than a literal, so the check
        // follows whatever form the library gives this combination.
        const QString text = hotkeyDisplayString(modifierFlag::command | modifierFlag::shift, 18);
        QVERIFY2(run.out.contains("now has the hotkey " + text), qPrintable(run.out));
        // The bus address points at a socket nobody serves, so the command must store the change
        // on its own and report that Tavorin is not running.
        QVERIFY(run.out.contains("Tavorin is not running"));
        // Index 0 is Work because the test relies on storage keeping the seeded order.
        Layout work = storedLayouts()[0];
        QCOMPARE(work.hotkey, std::optional<QString>(text));
        // The raw modifier flags and key code are stored beside the display text; these are the
        // exact values the parsed combination must produce.
        QCOMPARE(work.hotkeyModifiers, std::optional<quint64>(0x120000));
        QCOMPARE(work.hotkeyKeyCode, std::optional<quint16>(18));

        // The same combination on another layout is stored anyway, with a note.
        run = tavorin({"hotkey", seeded_[1].id.toString(), "Shift+Super+1"});
        // Play is named by id and the combination is written in another order and case; the same
        // key code stored shows both spellings parse alike.
        QCOMPARE(run.exitCode, 0);
        // A duplicate combination is not refused: the command still exits 0 and names the layout
        // that already has it.
        QVERIFY2(run.out.contains("layout 'Work' has the same combination"), qPrintable(run.out));
        QCOMPARE(storedLayouts()[1].hotkeyKeyCode, std::optional<quint16>(18));

        run = tavorin({"hotkey", "Work", "--clear"});
        QCOMPARE(run.exitCode, 0);
        work = storedLayouts()[0];
        // Clearing removes all three hotkey fields, not only the display text.
        QVERIFY(!work.hotkey && !work.hotkeyModifiers && !work.hotkeyKeyCode);
    }

    // Each row is a bad hotkey command with its exit code: 2 where the arguments or combination
    // are malformed, 1 where the name does not pick exactly one layout.
    void hotkeyRefusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no modifier")
            << QStringList{"hotkey", "Work", "l"} << 2 << "is not a combination";
        QTest::newRow("unknown key")
            << QStringList{"hotkey", "Work", "super+pause"} << 2 << "is not a combination";
        QTest::newRow("shift alone with a letter")
            << QStringList{"hotkey", "Work", "shift+a"} << 2
            << "'shift+a' cannot be a hotkey: Shift alone would take what is typed";
        QTest::newRow("both combination and clear")
            << QStringList{"hotkey", "Work", "super+1", "--clear"} << 2 << "either";
        QTest::newRow("neither") << QStringList{"hotkey", "Work"} << 2 << "either";
        QTest::newRow("unknown layout")
            << QStringList{"hotkey", "Nope", "super+1"} << 1 << "no layout named 'Nope'";
        // Twin is ambiguous because init seeds two layouts with that name.
        QTest::newRow("ambiguous name")
            << QStringList{"hotkey", "Twin", "super+1"} << 1 << "several layouts are named 'Twin'";
    }
    void hotkeyRefusals() {
        QFETCH(QStringList, args);
        // Dereferenced directly since init always stores layouts; comparing the raw bytes
        // afterwards shows the refused command left the stored value unchanged byte for byte.
        const QByteArray before = *Preferences(prefsPath()).bytes(prefkeys::layouts);
        const Run run = tavorin(args);
        QTEST(run.exitCode, "exitCode");
        QFETCH(QString, message);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(*Preferences(prefsPath()).bytes(prefkeys::layouts), before);
    }

    void schedulesAddListRemove() {
        // The range runs past midnight and the days are a comma list; both must be accepted.
        Run run = tavorin({"schedules", "add", "Night shift", "Play", "22:00-06:00", "mon,wed"});
        QCOMPARE(run.exitCode, 0);
        // The printed range uses an en dash between the times, and days are shown capitalised and
        // abbreviated.
        QVERIFY2(run.out.contains("Added schedule 'Night shift': Play, 22:00 \u2013 06:00, "
                                  "Mon, Wed"),
                 qPrintable(run.out));
        // The fresh folder has schedulesEnabled unset, so adding a schedule also reports that
        // schedules are switched off.
        QVERIFY(run.out.contains("Schedules are switched off"));
        run =
            tavorin({"schedules", "add", "Office", "Work", "9:00-17:30", "weekdays", "--disabled"});
        QCOMPARE(run.exitCode, 0);
        auto schedules = storedSchedules();
        // Written 2u because size() is unsigned and QCOMPARE needs matching types.
        QCOMPARE(schedules.size(), 2u);
        // The schedule refers to Play by id, though it was added by name.
        QCOMPARE(schedules[0].layoutId, seeded_[1].id);
        QCOMPARE(schedules[0].startHour, 22);
        // Seven flags with Monday first: mon,wed sets positions 0 and 2.
        QCOMPARE(schedules[0].daysOfWeek,
                 (std::vector<bool>{true, false, true, false, false, false, false}));
        QVERIFY(!schedules[1].enabled);

        // Switching schedules on is stored as the schedulesEnabled preference.
        QCOMPARE(tavorin({"schedules", "on"}).exitCode, 0);
        QVERIFY(Preferences(prefsPath()).boolean(prefkeys::schedulesEnabled));

        run = tavorin({"schedules"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("Schedules are switched on."));
        QVERIFY(run.out.contains("Night shift"));
        QVERIFY(run.out.contains("Weekdays"));
        // The disabled Office schedule is listed with its state " off" at the end of its line.
        QVERIFY(run.out.contains(" off\n")); // the disabled one
        run = tavorin({"schedules", "--json"});
        // With --json the listing is one object holding the master switch as enabled and the
        // schedules as an array in stored order.
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(json.value("enabled").toBool(), true);
        const QJsonArray listed = json.value("schedules").toArray();
        QCOMPARE(listed.size(), 2);
        // The start given as 9:00 comes back as 09:00, and the layout is shown by name rather than
        // id.
        QCOMPARE(listed[1].toObject().value("start").toString(), QStringLiteral("09:00"));
        QCOMPARE(listed[1].toObject().value("layout").toString(), QStringLiteral("Work"));
        QCOMPARE(listed[1].toObject().value("state").toString(), QStringLiteral("off"));

        // Removal works by name here and by id below; both must leave the other schedules in
        // place.
        QCOMPARE(tavorin({"schedules", "remove", "Night shift"}).exitCode, 0);
        schedules = storedSchedules();
        QCOMPARE(schedules.size(), 1u);
        QCOMPARE(schedules[0].name, QStringLiteral("Office"));
        QCOMPARE(tavorin({"schedules", "remove", schedules[0].id.toString()}).exitCode, 0);
        QVERIFY(storedSchedules().empty());
    }

    // Each row is a bad schedules command: exit 2 for malformed arguments, 1 for a name that
    // resolves to nothing.
    void scheduleRefusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad time") << QStringList{"schedules", "add",         "A",
                                                 "Work",      "25:00-26:00", "daily"}
                                  << 2 << "not a time range";
        QTest::newRow("bad days") << QStringList{"schedules", "add",         "A",
                                                 "Work",      "09:00-10:00", "someday"}
                                  << 2 << "not a list of days";
        QTest::newRow("missing field")
            << QStringList{"schedules", "add", "A", "Work", "09:00-10:00"} << 2 << "add takes";
        QTest::newRow("unknown layout")
            << QStringList{"schedules", "add", "A", "Nope", "09:00-10:00", "daily"} << 1
            << "no layout named 'Nope'";
        QTest::newRow("remove unknown")
            << QStringList{"schedules", "remove", "Nope"} << 1 << "no schedule named 'Nope'";
        QTest::newRow("unknown action")
            << QStringList{"schedules", "frob"} << 2 << "unknown action";
        QTest::newRow("on with an extra word")
            << QStringList{"schedules", "on", "extra"} << 2 << "'on' takes no arguments";
        // A trailing newline must be refused, not trimmed, both in the time range and in the days.
        QTest::newRow("trailing newline in the time")
            << QStringList{"schedules", "add", "A", "Work", "09:00-10:00\n", "daily"} << 2
            << "is not a time range: write HH:MM-HH:MM";
        QTest::newRow("trailing newline in the days")
            << QStringList{"schedules", "add", "A", "Work", "09:00-10:00", "daily\n"} << 2
            << "is not a list of days";
        // Equal start and end times are refused rather than read as a whole day.
        QTest::newRow("empty window")
            << QStringList{"schedules", "add", "A", "Work", "09:00-09:00", "daily"} << 2
            << "'09:00-09:00' starts when it ends: such a window never opens";
        // QString(257, u'n') is one character over the limit the message states.
        QTest::newRow("name of 257 characters")
            << QStringList{"schedules", "add", QString(257, u'n'), "Work", "09:00-10:00", "daily"}
            << 2 << "a name holds at most 256 characters";
    }
    void scheduleRefusals() {
        QFETCH(QStringList, args);
        const Run run = tavorin(args);
        QTEST(run.exitCode, "exitCode");
        QFETCH(QString, message);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // init never writes schedules, so any value present now means a refused command stored
        // something.
        QVERIFY(!storedScheduleBytes());
    }

    void unreadableStoredSchedulesAreNeverOverwritten() {
        // An entry holding only a name; every command must treat the stored list as unreadable.
        const QByteArray damaged = R"([{"name":"half a schedule"}])";
        QVERIFY(Preferences(prefsPath()).setBytes(prefkeys::schedules, damaged));
        // Listing, adding and removing all exit 1 with the same message, so none of them starts
        // over from an empty list.
        for (const QStringList& args :
             {QStringList{"schedules"},
              QStringList{"schedules", "add", "A", "Work", "09:00-10:00", "daily"},
              QStringList{"schedules", "remove", "A"}}) {
            const Run run = tavorin(args);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains("the stored schedules could not be read"),
                     qPrintable(run.err));
        }
        // The damaged bytes are still exactly as written after all three commands.
        QCOMPARE(*storedScheduleBytes(), damaged);
    }
};

// A QCoreApplication main suffices: the test only starts processes and reads files.
QTEST_GUILESS_MAIN(TriggerCommandsTest)
#include "TriggerCommandsTest.moc"
