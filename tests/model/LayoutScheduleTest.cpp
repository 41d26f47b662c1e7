// Schedule windows against the clock, and their texts.
#include "model/LayoutSchedule.h"

#include <QTest>

#include <limits>

using namespace tavorin;

// Registers the day list as a metatype so that daysText_data can put it in a QTest column and
// daysText can QFETCH it.
Q_DECLARE_METATYPE(std::vector<bool>)

namespace {

// 2026-06-01 is a Monday; day 0 = Monday ... 6 = Sunday of that week.
QDateTime at(int day, int hour, int minute) {
    // Adding whole days to a fixed Monday makes the day argument equal the daysOfWeek index it is
    // judged against: at(4, 12, 0) is Friday noon, which is index 4.
    return QDateTime(QDate(2026, 6, 1).addDays(day), QTime(hour, minute));
}

// Index 0 is Monday, matching at(). Here indexes 0 to 4 are set and Saturday (5) and Sunday (6)
// are not.
const std::vector<bool> weekdays{true, true, true, true, true, false, false};
const std::vector<bool> mondayOnly{true, false, false, false, false, false, false};
const std::vector<bool> everyDay(7, true);

// Each call gets fresh random ids and leaves enabled at its default. The office rows only pass if
// that default is enabled, and the disabled row below overrides it.
LayoutSchedule schedule(int sh, int sm, int eh, int em, std::vector<bool> days) {
    LayoutSchedule s;
    s.id = QUuid::createUuid();
    s.layoutId = QUuid::createUuid();
    s.name = QStringLiteral("S");
    s.startHour = sh;
    s.startMinute = sm;
    s.endHour = eh;
    s.endMinute = em;
    // The list is taken as given, with no length check, so rows can hand the schedule short, empty
    // or overlong lists.
    s.daysOfWeek = std::move(days);
    return s;
}

} // namespace

class LayoutScheduleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void activeWindow_data() {
        QTest::addColumn<LayoutSchedule>("s");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<bool>("active");
        // The window is half-open, from 09:00 up to but not including 17:00: 16:59 is inside and
        // 17:00 is not.
        const auto office = schedule(9, 0, 17, 0, weekdays);
        QTest::newRow("office: Monday start minute") << office << at(0, 9, 0) << true;
        QTest::newRow("office: Monday 16:59") << office << at(0, 16, 59) << true;
        QTest::newRow("office: end minute is outside") << office << at(0, 17, 0) << false;
        QTest::newRow("office: a minute early") << office << at(0, 8, 59) << false;
        QTest::newRow("office: Friday noon") << office << at(4, 12, 0) << true;
        QTest::newRow("office: Saturday noon") << office << at(5, 12, 0) << false;

        // Start is later than end, so the window wraps midnight. On a listed day it covers 22:00
        // to 23:59 and 00:00 to 05:59, and both parts are judged by that same day's flag. Tuesday
        // 01:00 therefore depends on Tuesday being unset, not on Monday's evening.
        const auto night = schedule(22, 0, 6, 0, mondayOnly);
        QTest::newRow("night: Monday 00:00") << night << at(0, 0, 0) << true;
        QTest::newRow("night: Monday 05:59") << night << at(0, 5, 59) << true;
        QTest::newRow("night: Monday 06:00") << night << at(0, 6, 0) << false;
        QTest::newRow("night: Monday 21:59") << night << at(0, 21, 59) << false;
        QTest::newRow("night: Monday 22:00") << night << at(0, 22, 0) << true;
        QTest::newRow("night: Monday 23:59") << night << at(0, 23, 59) << true;
        QTest::newRow("night: Tuesday 01:00 is Tuesday's") << night << at(1, 1, 0) << false;

        // Equal start and end give an empty window, not a full day.
        const auto empty = schedule(8, 0, 8, 0, everyDay);
        QTest::newRow("start equals end: at start") << empty << at(2, 8, 0) << false;
        QTest::newRow("start equals end: elsewhere") << empty << at(2, 15, 0) << false;

        auto disabled = schedule(0, 0, 23, 59, everyDay);
        disabled.enabled = false;
        QTest::newRow("disabled never active") << disabled << at(2, 12, 0) << false;

        // A list of two covers Monday and Tuesday only. Any index past its end counts as an unset
        // day.
        const auto shortDays = schedule(0, 0, 23, 59, {true, true});
        QTest::newRow("short day list: listed day") << shortDays << at(1, 12, 0) << true;
        QTest::newRow("short day list: missing day") << shortDays << at(2, 12, 0) << false;
        QTest::newRow("no days at all") << schedule(0, 0, 23, 59, {}) << at(0, 12, 0) << false;

        // 00:00 to 00:00 is the same start-equals-end case, so it also yields nothing.
        const auto wholeDay = schedule(0, 0, 0, 0, everyDay);
        QTest::newRow("00:00-00:00 is empty too") << wholeDay << at(3, 12, 0) << false;

        // Out-of-range stored values compare as minutes of the day, as they are.
        const auto late = schedule(23, 30, 24, 30, everyDay);
        // Start is 23*60+30 = 1410 and end is 24*60+30 = 1470. 23:45 is 1425, which lies in [1410,
        // 1470). 00:10 is 10; since start < end there is no wrap, so 10 is outside.
        QTest::newRow("end past 24h: 23:45") << late << at(3, 23, 45) << true;
        QTest::newRow("end past 24h: 00:10") << late << at(3, 0, 10) << false;
    }
    void activeWindow() {
        QFETCH(LayoutSchedule, s);
        QFETCH(QDateTime, when);
        // QTEST compares the result with the "active" column of the current row.
        QTEST(s.isActiveAt(when), "active");
    }

    void invalidInstantIsInactive() {
        // A default-constructed QDateTime is invalid and must close even a window covering nearly
        // the whole day.
        QVERIFY(!schedule(0, 0, 23, 59, everyDay).isActiveAt(QDateTime()));
    }

    // A record made in code can hold what no reader accepts: values so large that the minute
    // arithmetic would overflow (an hour of -9e18 once did, and opened the window) never open.
    void hugeTimesNeverOpen() {
        // With start 00:00 and end 17:00, 09:00 Monday would be active, so only the huge startHour
        // can close the window. The loop variable is qint64, so the field holds values that wide.
        LayoutSchedule s = schedule(0, 0, 17, 0, everyDay);
        for (qint64 hour : {qint64(-9000000000000000000), std::numeric_limits<qint64>::max(),
                            std::numeric_limits<qint64>::min()}) {
            s.startHour = hour;
            QVERIFY2(!s.isActiveAt(at(0, 9, 0)), qPrintable(QString::number(hour)));
        }
        s.startHour = 8;
        // With a sane start of 08:00 restored, the extreme value moves to endMinute and must still
        // keep 09:00 closed.
        s.endMinute = std::numeric_limits<qint64>::min();
        QVERIFY(!s.isActiveAt(at(0, 9, 0)));
    }

    void timeRangeText_data() {
        QTest::addColumn<LayoutSchedule>("s");
        QTest::addColumn<QString>("text");
        // Hours and minutes are zero-padded to two digits and joined by a space, an en dash
        // (U+2013) and a space.
        QTest::newRow("padded") << schedule(7, 5, 23, 45, everyDay)
                                << QStringLiteral("07:05 \u2013 23:45");
        QTest::newRow("example") << schedule(9, 0, 17, 30, everyDay)
                                 << QStringLiteral("09:00 \u2013 17:30");
        // An empty window gets no special wording; the text is just the two times.
        QTest::newRow("midnight") << schedule(0, 0, 0, 0, everyDay)
                                  << QStringLiteral("00:00 \u2013 00:00");
    }
    void timeRangeText() {
        QFETCH(LayoutSchedule, s);
        QTEST(s.timeRangeText(), "text");
    }

    void daysText_data() {
        QTest::addColumn<std::vector<bool>>("days");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        const QString en = QStringLiteral("en_US");
        QTest::newRow("every day") << everyDay << en << "Every day";
        // All-false and empty lists both read "No days".
        QTest::newRow("none") << std::vector<bool>(7, false) << en << "No days";
        QTest::newRow("empty list") << std::vector<bool>{} << en << "No days";
        QTest::newRow("weekdays") << weekdays << en << "Weekdays";
        QTest::newRow("weekends") << std::vector<bool>{false, false, false, false,
                                                       false, true,  true}
                                  << en << "Weekends";
        QTest::newRow("mon wed fri")
            << std::vector<bool>{true, false, true, false, true, false, false} << en
            << "Mon, Wed, Fri";
        // Names follow index order from Monday, so Sunday (index 6) is listed last.
        QTest::newRow("sunday last")
            << std::vector<bool>{true, false, false, false, false, false, true} << en << "Mon, Sun";
        // Short day names come from the QLocale passed in. Indexes 1 and 3 under de_DE give "Di.,
        // Do.".
        QTest::newRow("german names")
            << std::vector<bool>{false, true, false, true, false, false, false}
            << QStringLiteral("de_DE") << "Di., Do.";
        // Only the first seven entries choose the days, so eight trues still read "Every day".
        QTest::newRow("eighth entry ignored")
            << std::vector<bool>{true, true, true, true, true, true, true, true} << en
            << "Every day";
        // A true eighth entry does keep the "Weekdays" label from applying, though the names
        // listed stop at Friday.
        QTest::newRow("weekdays plus extra entry is not Weekdays")
            << std::vector<bool>{true, true, true, true, true, false, false, true} << en
            << "Mon, Tue, Wed, Thu, Fri";
    }
    void daysText() {
        QFETCH(std::vector<bool>, days);
        QFETCH(QString, locale);
        // The times are fixed because only the day list matters for this text.
        auto s = schedule(9, 0, 17, 0, days);
        QTEST(s.daysText(QLocale(locale)), "text");
    }
};

QTEST_GUILESS_MAIN(LayoutScheduleTest)
#include "LayoutScheduleTest.moc"
