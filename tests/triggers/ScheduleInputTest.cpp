// Schedule fields as typed on the command line.
#include "triggers/ScheduleInput.h"

#include <QTest>

using namespace tavorin;

Q_DECLARE_METATYPE(std::vector<bool>)

class ScheduleInputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeRange_data() {
        QTest::addColumn<QString>("text");
        // The four fields are joined by spaces so one string states a whole range. arg prints
        // plain ints, so "09:00-17:30" is expected as "9 0 17 30".
        QTest::addColumn<QString>("expected"); // "sh sm eh em", empty: rejected
        QTest::newRow("plain") << "09:00-17:30"
                               << "9 0 17 30";
        QTest::newRow("single-digit hour, spaces") << " 7:05 - 23:45 "
                                                   << "7 5 23 45";
        // Accepted forms include a one-digit hour, spaces around the parts and an en dash as
        // separator. Spaces around the text are accepted, but a trailing newline or a tab inside
        // is not, so this is not general whitespace trimming.
        QTest::newRow("en dash") << "22:00\u201306:00"
                                 << "22 0 6 0";
        // Hours stop at 23 and minutes at 59. A minute needs two digits and an hour needs ASCII
        // digits, so "10:5" and Arabic-Indic digits are rejected.
        QTest::newRow("hour 24") << "24:00-01:00"
                                 << "";
        QTest::newRow("minute 60") << "10:60-11:00"
                                   << "";
        QTest::newRow("one-digit minute") << "10:5-11:00"
                                          << "";
        QTest::newRow("no range") << "10:00"
                                  << "";
        QTest::newRow("words") << "morning"
                               << "";
        QTest::newRow("trailing newline") << "09:00-10:00\n"
                                          << "";
        QTest::newRow("tab inside") << "09:00\t-10:00"
                                    << "";
        QTest::newRow("arabic-indic digits") << "\u0660\u0669:00-10:00"
                                             << "";
    }
    void timeRange() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto range = parseTimeRange(text);
        // An empty expectation means parseTimeRange must give no value. The early return skips the
        // field comparison, which would dereference an empty result.
        if (expected.isEmpty()) {
            QVERIFY(!range);
            return;
        }
        QVERIFY(range);
        QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                     .arg(range->startHour)
                     .arg(range->startMinute)
                     .arg(range->endHour)
                     .arg(range->endMinute),
                 expected);
    }

    void days_data() {
        QTest::addColumn<QString>("text");
        // Day names ignore case, lists may have spaces after commas, and three-letter or full
        // names both work. Two-letter names, unknown words, empty text and a trailing newline are
        // rejected.
        QTest::addColumn<QString>("expected"); // Monday first, 1 = selected; empty: rejected
        QTest::newRow("daily") << "daily"
                               << "1111111";
        QTest::newRow("weekdays") << "Weekdays"
                                  << "1111100";
        QTest::newRow("weekends") << "weekends"
                                  << "0000011";
        QTest::newRow("list") << "mon,wed,Fri"
                              << "1010100";
        QTest::newRow("full names") << "tuesday, sunday"
                                    << "0100001";
        QTest::newRow("range") << "mon-thu"
                               << "1111000";
        // A range whose end comes before its start wraps past Sunday, so sat-mon selects Saturday,
        // Sunday and Monday: 1000011.
        QTest::newRow("wrapping range") << "sat-mon"
                                        << "1000011";
        QTest::newRow("unknown word") << "mon,funday"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("two-letter") << "mo"
                                    << "";
        QTest::newRow("trailing newline") << "mon\n"
                                          << "";
    }
    void days() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto days = parseDays(text);
        if (expected.isEmpty()) {
            QVERIFY(!days);
            return;
        }
        QVERIFY(days);
        QString flags;
        // Builds one character per returned day, Monday first, so a result with the wrong number
        // of days also fails the comparison by its length.
        for (bool d : *days)
            flags += d ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(flags, expected);
    }
};

QTEST_GUILESS_MAIN(ScheduleInputTest)
#include "ScheduleInputTest.moc"
