// Counts read as English does: one thing, several things, never "(s)".
#include "support/CountText.h"

#include <QTest>

using namespace tavorin;

// Each test function runs once per row of its _data function; QTEST compares the value against the
// column of the same name in the current row.
class CountTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countsInWords_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("apps");
        QTest::addColumn<QString>("displays");
        QTest::addColumn<QString>("layouts");
        // Zero takes the plural, so the code cannot simply test for a count other than one.
        QTest::newRow("none") << qint64(0) << "0 windows"
                              << "0 apps"
                              << "0 displays"
                              << "0 layouts";
        // Only a count of exactly 1 gets the singular form.
        QTest::newRow("one") << qint64(1) << "1 window"
                             << "1 app"
                             << "1 display"
                             << "1 layout";
        QTest::newRow("two") << qint64(2) << "2 windows"
                             << "2 apps"
                             << "2 displays"
                             << "2 layouts";
        // 21 stays plural, so the singular must not be chosen by the last digit.
        QTest::newRow("twenty-one") << qint64(21) << "21 windows"
                                    << "21 apps"
                                    << "21 displays"
                                    << "21 layouts";
    }
    // All four helpers receive the same count from one row, so a single row checks all four nouns
    // together.
    void countsInWords() {
        QFETCH(qint64, count);
        QTEST(windowCountText(count), "windows");
        QTEST(appCountText(count), "apps");
        QTEST(displayCountText(count), "displays");
        QTEST(layoutCountText(count), "layouts");
    }

    void windowsAndApps_data() {
        QTest::addColumn<qint64>("windows");
        QTest::addColumn<qint64>("apps");
        QTest::addColumn<QString>("expected");
        // Each side takes its own plural; the two parts are joined by a spaced bullet.
        QTest::newRow("one of each") << qint64(1) << qint64(1) << "1 window • 1 app";
        QTest::newRow("several of one app") << qint64(2) << qint64(1) << "2 windows • 1 app";
        // Both counts are zero, so both nouns stay plural.
        QTest::newRow("empty layout") << qint64(0) << qint64(0) << "0 windows • 0 apps";
        QTest::newRow("many") << qint64(21) << qint64(2) << "21 windows • 2 apps";
    }
    // The two counts are fetched separately, so one noun can be singular while the other is
    // plural, as in the "several of one app" row.
    void windowsAndApps() {
        QFETCH(qint64, windows);
        QFETCH(qint64, apps);
        QTEST(windowsAndAppsText(windows, apps), "expected");
    }
};

QTEST_GUILESS_MAIN(CountTextTest)
#include "CountTextTest.moc"
