// The running KWin's major version, read from its support information.
#include "platform/kwin/KWinVersion.h"

#include <QTest>

using namespace tavorin;

class KWinVersionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows cover real support information, a major above 9, a missing version line, the phrase
    // appearing mid-line and a version that is not a number.
    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("major"); // 0: none
        // The header reproduces the start of real support information, so the parser has to skip
        // the lines that come before the version line.
        const QString header = QStringLiteral("KWin Support Information:\nThe following "
                                              "information should be used when requesting "
                                              "support.\n\nVersion\n=======\n");
        QTest::newRow("KWin 5.27") << header + QStringLiteral("KWin version: 5.27.5\nQt Version: "
                                                              "5.15.8\n")
                                   << 5;
        QTest::newRow("KWin 6.3") << header + QStringLiteral("KWin version: 6.3.6\nQt Version: "
                                                             "6.8.2\n")
                                  << 6;
        QTest::newRow("a later major") << QStringLiteral("KWin version: 10.0.1\n") << 10;
        QTest::newRow("no version line") << QStringLiteral("Screens\n=======\n") << 0;
        // The phrase is preceded by "Name: " on its line, and this row expects no version from it.
        QTest::newRow("the words inside another line")
            << QStringLiteral("Name: KWin version: 6.0\n") << 0;
        QTest::newRow("no number") << QStringLiteral("KWin version: unknown\n") << 0;
    }

    void parses() {
        QFETCH(QString, text);
        QFETCH(int, major);
        // value_or(0) turns "no version" into 0, so a single int column covers both outcomes.
        QCOMPARE(parseKWinMajorVersion(text).value_or(0), major);
    }
};

QTEST_GUILESS_MAIN(KWinVersionTest)
#include "KWinVersionTest.moc"
