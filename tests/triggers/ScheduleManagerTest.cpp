// Schedules over a manual clock: which schedule is active as time walks through days and
// midnights, when a layout is applied, and how the list is stored.
#include "triggers/ScheduleManager.h"
#include "model/ScheduleJson.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;

namespace {

// 2026-06-01 is a Monday; day 0 = Monday ... 6 = Sunday, 7 = the next Monday.
QDateTime at(int day, int hour, int minute) {
    // Day offsets count from a Monday, so 5 and 6 are the weekend and 7 is the next Monday, the
    // same order as the day vectors below.
    return QDateTime(QDate(2026, 6, 1).addDays(day), QTime(hour, minute));
}

// Indexed Monday first, 0 to 6, matching the day offsets given to at().
const std::vector<bool> weekdays{true, true, true, true, true, false, false};
const std::vector<bool> everyDay(7, true);
const std::vector<bool> mondayOnly{true, false, false, false, false, false, false};

// Finishes at once; the fixture's apply callback returns it after recording the layout name.
QCoro::Task<> done() {
    co_return;
}

// Each test builds its own fixture, with the preferences file in a temporary directory, so stored
// schedules do not carry from one test to the next. The manager is built later by make(), so a
// test can first set preferences and the clock.
struct Fixture {
    QTemporaryDir dir;
    // dir is declared before preferences, so the directory exists when the preferences path is
    // taken from it.
    Preferences preferences{dir.filePath(QStringLiteral("preferences.json"))};
    ManualClock clock{at(0, 7, 0)};
    std::vector<Layout> layouts;
    QStringList applied; // layout names in the order applied
    // Built before the manager, so it also catches lines written while make() loads and first
    // checks.
    LogCapture log;
    // Declared last, so it is destroyed first, while the preferences, clock and log it was given
    // still exist.
    std::unique_ptr<ScheduleManager> manager;

    // Indexes 0, 1 and 2 are Office, Evening and Night; schedule() picks a layout by these
    // indexes.
    Fixture() {
        for (const char* name : {"Office", "Evening", "Night"})
            layouts.push_back(
                Layout::make(QString::fromLatin1(name), QStringLiteral("star"), {}, {}, clock));
    }

    ScheduleManager& make() {
        LayoutAccess access;
        // Unknown ids give nullopt. missingLayoutLogsAtEveryCheck uses this to get a schedule
        // whose layout cannot be found.
        access.layoutWithId = [this](const QUuid& id) -> std::optional<Layout> {
            for (const auto& l : layouts)
                if (l.id == id)
                    return l;
            return std::nullopt;
        };
        // The apply callback appends the layout's name, so applied holds every application in
        // order. make() itself can apply, when checking is on and a stored window is open.
        manager = std::make_unique<ScheduleManager>(preferences, access, clock, [this](Layout l) {
            applied << l.name;
            return done();
        });
        return *manager;
    }

    LayoutSchedule schedule(const QString& name, int layout, int sh, int sm, int eh, int em,
                            std::vector<bool> days) const {
        LayoutSchedule s;
        s.id = QUuid::createUuid();
        // at() throws on a bad index instead of reading past the three layouts.
        s.layoutId = layouts.at(std::size_t(layout)).id;
        s.name = name;
        s.startHour = sh;
        s.startMinute = sm;
        s.endHour = eh;
        s.endMinute = em;
        s.daysOfWeek = std::move(days);
        return s;
    }

    // Moves the clock, checks, and lets the started applications run.
    void checkAt(const QDateTime& when) {
        // The clock is set before checkSchedules so the check sees the new time. processEvents
        // then lets the started apply coroutine run before the test reads applied.
        clock.set(when);
        manager->checkSchedules();
        QCoreApplication::processEvents();
    }
};

// One point on a walk: the time to check, every layout name applied up to then, and the name of
// the schedule expected active, empty when none.
struct Step {
    int day, hour, minute;
    QStringList appliedSoFar;
    QString active; // empty: none
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class ScheduleManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Registers the Step vector at run time so the data column can carry it.
    void initTestCase() { qRegisterMetaType<std::vector<Step>>(); }

    // Office 09:00-17:00 on weekdays, then Evening 16:00-23:00 every day, then Night
    // 22:00-06:00 on Mondays: the clock walks across overlaps, ends and midnights.
    void walkThroughTheWeek_data() {
        QTest::addColumn<std::vector<Step>>("steps");
        // 09:00 opens office and applies Office, and a second check at the same minute applies
        // nothing more. At 17:00 office has ended and evening, open since 16:00, applies. Tuesday
        // 06:30 has nothing active. Tuesday 09:00 applies Office again.
        QTest::newRow("office day")
            << std::vector<Step>{{0, 8, 59, {}, ""},
                                 {0, 9, 0, {"Office"}, "office"},
                                 {0, 9, 0, {"Office"}, "office"},
                                 {0, 16, 59, {"Office"}, "office"},
                                 {0, 17, 0, {"Office", "Evening"}, "evening"},
                                 {1, 6, 30, {"Office", "Evening"}, ""},
                                 {1, 9, 0, {"Office", "Evening", "Office"}, "office"}};
        // Where windows overlap, the schedule earlier in the list stays active. At 16:30 office
        // beats evening; at 22:30 evening beats night. Each later one applies only when the
        // earlier window ends, at 17:00 and 23:00.
        QTest::newRow("overlap follows list order, later one takes over")
            << std::vector<Step>{{0, 16, 30, {"Office"}, "office"},
                                 {0, 16, 45, {"Office"}, "office"},
                                 {0, 17, 0, {"Office", "Evening"}, "evening"},
                                 {0, 22, 30, {"Office", "Evening"}, "evening"},
                                 {0, 23, 0, {"Office", "Evening", "Night"}, "night"},
                                 {1, 0, 30, {"Office", "Evening", "Night"}, ""}};
        // Night's part after midnight counts only when the current day is selected. Monday 00:00
        // to 05:59 is active, 06:00 is not, Tuesday 01:00 is not, and next Monday 02:00 applies
        // Night again.
        QTest::newRow("after midnight counts on the selected day only")
            << std::vector<Step>{{0, 0, 0, {"Night"}, "night"},
                                 {0, 5, 59, {"Night"}, "night"},
                                 {0, 6, 0, {"Night"}, ""},
                                 {1, 1, 0, {"Night"}, ""},
                                 {7, 2, 0, {"Night", "Night"}, "night"}};
        // Saturday 10:00 has no weekday office; Sunday 16:00 applies Evening.
        QTest::newRow("weekend has no office")
            << std::vector<Step>{{5, 10, 0, {}, ""}, {6, 16, 0, {"Evening"}, "evening"}};
    }
    void walkThroughTheWeek() {
        QFETCH(std::vector<Step>, steps);
        Fixture f;
        // Checking is switched on in the preferences before make(), so the manager checks from the
        // start.
        f.preferences.setBoolean(ScheduleManager::enabledKey, true);
        auto& m = f.make();
        const auto office = f.schedule("office", 0, 9, 0, 17, 0, weekdays);
        const auto evening = f.schedule("evening", 1, 16, 0, 23, 0, everyDay);
        const auto night = f.schedule("night", 2, 22, 0, 6, 0, mondayOnly);
        // At Monday 07:00 none of the three windows is open, so adding them applies nothing and
        // every walk starts with an empty list.
        f.clock.set(at(0, 7, 0)); // nothing open while adding
        m.addSchedule(office);
        m.addSchedule(evening);
        m.addSchedule(night);
        for (const Step& step : steps) {
            f.checkAt(at(step.day, step.hour, step.minute));
            // Failure label with minutes padded to two digits, for example "day 1 6:30".
            const QString where = QStringLiteral("day %1 %2:%3")
                                      .arg(step.day)
                                      .arg(step.hour)
                                      .arg(step.minute, 2, 10, QLatin1Char('0'));
            QVERIFY2(f.applied == step.appliedSoFar,
                     qPrintable(where + ": " + f.applied.join(',')));
            // The active schedule is compared by name, as an empty string when there is none.
            QCOMPARE(m.activeSchedule() ? m.activeSchedule()->name : QString(), step.active);
        }
    }

    void openWindowAppliesOnceWithLogLines() {
        Fixture f;
        // Day 2 is a Wednesday, inside the stored weekday 09:00-17:00 window.
        f.clock.set(at(2, 10, 0));
        f.preferences.setBoolean(ScheduleManager::enabledKey, true);
        f.preferences.setBytes(ScheduleManager::storageKey,
                               encodeSchedules({f.schedule("Work", 0, 9, 0, 17, 0, weekdays)}));
        auto& m = f.make(); // checks at once
        QVERIFY(m.isChecking());
        // QTRY_COMPARE keeps processing events until the application made during make() shows up
        // in applied.
        QTRY_COMPARE(f.applied, QStringList{"Office"});
        // Twenty more checks, 15 seconds apart, cover five minutes in the same window. The
        // schedule applied before is not applied again.
        for (int tick = 1; tick <= 20; ++tick)
            f.checkAt(at(2, 10, 0).addSecs(15 * tick));
        QCOMPARE(f.applied, QStringList{"Office"});
        QVERIFY(f.log.contains("ScheduleManager: Loaded 1 schedules"));
        QVERIFY(f.log.contains("ScheduleManager: Started schedule checking (1 schedules)"));
        QCOMPARE(f.log.count("ScheduleManager: Applied layout 'Office' from schedule 'Work'"), 1);
    }

    // No enabled flag is stored, so adding a schedule applies nothing. Turning checking on applies
    // it and stores the flag. Turning it off clears the checking state, the active schedule and
    // the last applied id. Turning it on again therefore applies once more.
    void switchingTheFeatureOffAndOnAppliesAgain() {
        Fixture f;
        f.clock.set(at(0, 10, 0));
        auto& m = f.make();
        QSignalSpy enabledChanges(&m, &ScheduleManager::isEnabledChanged);
        m.addSchedule(f.schedule("Work", 0, 9, 0, 17, 0, weekdays));
        QCoreApplication::processEvents();
        QVERIFY(f.applied.isEmpty()); // feature off: nothing checks
        // A direct check while checking is off still leaves no active schedule.
        m.checkSchedules();
        QVERIFY(!m.activeSchedule());

        m.setEnabled(true);
        QCoreApplication::processEvents();
        QCOMPARE(f.applied.size(), 1);
        QVERIFY(f.preferences.boolean(ScheduleManager::enabledKey));
        m.setEnabled(false);
        QVERIFY(!m.isChecking() && !m.activeSchedule() && !m.lastAppliedScheduleId());
        QVERIFY(!f.preferences.boolean(ScheduleManager::enabledKey));
        m.setEnabled(true);
        QCoreApplication::processEvents();
        QCOMPARE(f.applied.size(), 2);
        m.setEnabled(true); // switching on while on restarts too
        QCoreApplication::processEvents();
        QCOMPARE(f.applied.size(), 3);
        QCOMPARE(enabledChanges.size(), 3); // the repeated true is no change
    }

    // Toggling a schedule off clears the last applied id, so after toggling it back on the next
    // check applies it again. The toggle itself does not check.
    void togglingScheduleOffAndOnAppliesAtNextTick() {
        Fixture f;
        f.clock.set(at(0, 10, 0));
        f.preferences.setBoolean(ScheduleManager::enabledKey, true);
        auto& m = f.make();
        const auto work = f.schedule("Work", 0, 9, 0, 17, 0, weekdays);
        m.addSchedule(work); // open window: applied at once
        QCoreApplication::processEvents();
        QCOMPARE(f.applied.size(), 1);
        m.toggleSchedule(work.id);
        QVERIFY(!m.schedules()[0].enabled);
        QVERIFY(!m.lastAppliedScheduleId());
        m.toggleSchedule(work.id);
        QCoreApplication::processEvents();
        QCOMPARE(f.applied.size(), 1); // no check of its own
        // One 15-second tick later the check finds Work open with no last applied id and applies
        // it again.
        f.checkAt(at(0, 10, 0).addSecs(15));
        QCOMPARE(f.applied.size(), 2);
        m.toggleSchedule(QUuid::createUuid()); // unknown: nothing
        QCOMPARE(m.schedules().size(), 1u);
    }

    // At 16:30 office and evening overlap, and office, earlier in the list, is applied. Removing
    // it clears the last applied id. The active schedule keeps the removed one until the next
    // check, which applies Evening at 16:31.
    void removingAppliedScheduleLetsTheNextOneApply() {
        Fixture f;
        f.clock.set(at(0, 16, 30));
        f.preferences.setBoolean(ScheduleManager::enabledKey, true);
        auto& m = f.make();
        const auto office = f.schedule("office", 0, 9, 0, 17, 0, weekdays);
        m.addSchedule(office);
        m.addSchedule(f.schedule("evening", 1, 16, 0, 23, 0, everyDay));
        QCoreApplication::processEvents();
        m.removeSchedule(office);
        QVERIFY(!m.lastAppliedScheduleId());
        QCOMPARE(m.activeSchedule()->name, QStringLiteral("office")); // until the next check
        f.checkAt(at(0, 16, 31));
        QCOMPARE(f.applied, (QStringList{"Office", "Evening"}));
        QVERIFY(f.log.contains("ScheduleManager: Removed schedule 'office'"));
        QVERIFY(f.log.contains("ScheduleManager: Added schedule 'evening'"));
    }

    // The schedule's layout id matches no layout, so it becomes active but applies nothing and
    // keeps no last applied id. Every check therefore tries again and logs: once on adding, then
    // at 10:01 and 10:02, three lines in all.
    void missingLayoutLogsAtEveryCheck() {
        Fixture f;
        f.clock.set(at(0, 10, 0));
        f.preferences.setBoolean(ScheduleManager::enabledKey, true);
        auto& m = f.make();
        auto orphan = f.schedule("Orphan", 0, 9, 0, 17, 0, weekdays);
        orphan.layoutId = QUuid::createUuid();
        m.addSchedule(orphan);
        f.checkAt(at(0, 10, 1));
        f.checkAt(at(0, 10, 2));
        QCOMPARE(f.log.count("ScheduleManager: Layout not found for schedule 'Orphan'"), 3);
        QVERIFY(f.applied.isEmpty());
        QVERIFY(!m.lastAppliedScheduleId());
        QCOMPARE(m.activeSchedule()->name, QStringLiteral("Orphan"));
    }

    void listIsSavedAfterAQuietHalfSecond() {
        Fixture f;
        auto& m = f.make();
        // One save of the empty list follows construction.
        QTRY_VERIFY(f.log.contains("ScheduleManager: Saved 0 schedules")); // once after start
        f.log.clear();
        m.addSchedule(f.schedule("a", 0, 9, 0, 10, 0, everyDay));
        m.addSchedule(f.schedule("b", 1, 9, 0, 10, 0, everyDay));
        m.toggleSchedule(m.schedules()[0].id);
        // Three changes in a row log no save at once. Saving waits for a quiet period, and the
        // burst ends in exactly one save of the final two schedules.
        QVERIFY(!f.log.containsPrefix("ScheduleManager: Saved"));
        QTRY_VERIFY(f.log.contains("ScheduleManager: Saved 2 schedules"));
        QCOMPARE(f.log.count("ScheduleManager: Saved 2 schedules"), 1); // one write per burst
        // The stored bytes decode to exactly the manager's list, including the first schedule
        // toggled off.
        const auto stored = decodeSchedules(*f.preferences.bytes(ScheduleManager::storageKey));
        QVERIFY(stored.ok);
        QCOMPARE(stored.schedules, m.schedules());

        // A fresh manager reads the same list back.
        Fixture g;
        // Copying the stored bytes into a second fixture shows that a new manager reads the list
        // back at make().
        g.preferences.setBytes(ScheduleManager::storageKey,
                               *f.preferences.bytes(ScheduleManager::storageKey));
        QCOMPARE(g.make().schedules(), m.schedules());
    }

    void unreadableStoredListIsNotOverwritten() {
        Fixture f;
        // An array entry holding only an id, which decodeSchedules cannot read as a schedule.
        const QByteArray damaged = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}])";
        f.preferences.setBytes(ScheduleManager::storageKey, damaged);
        auto& m = f.make();
        // An unreadable stored list loads as empty. It is logged, and its bytes are copied to
        // unreadableCopyPath.
        QVERIFY(m.schedules().empty());
        QVERIFY(f.log.containsPrefix("ScheduleManager: Failed to load - "));
        QFile copy(m.unreadableCopyPath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
        QVERIFY(f.log.contains("ScheduleManager: Kept a copy of the unreadable schedules at " +
                               m.unreadableCopyPath()));
        // Waiting twice the save delay gives any pending timed save the chance to run, so the
        // comparison below covers timed saves as well as the explicit one.
        QTest::qWait(2 * ScheduleManager::saveDelayMs);
        m.saveSchedules(); // as at termination
        // Neither kind of save has replaced the damaged bytes.
        QCOMPARE(*f.preferences.bytes(ScheduleManager::storageKey), damaged);

        // The user's first change is what replaces it.
        m.addSchedule(f.schedule("new", 0, 9, 0, 10, 0, everyDay));
        // After a real change the save writes the new list, which decodes again.
        m.saveSchedules();
        QVERIFY(decodeSchedules(*f.preferences.bytes(ScheduleManager::storageKey)).ok);
    }
};

QTEST_GUILESS_MAIN(ScheduleManagerTest)
#include "ScheduleManagerTest.moc"
