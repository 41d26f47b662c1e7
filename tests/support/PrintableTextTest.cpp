// Text from outside on its way to the terminal, a log line or JSON output: nothing in it may
// move the cursor, retitle the terminal, reorder what follows or start a line of its own.
#include "support/PrintableText.h"
#include "support/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tavorin;

class PrintableTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unsafeCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("logged");
        const QString r(QChar::ReplacementCharacter);
        QTest::newRow("plain") << QStringLiteral("Work \u00fc \u4e2d")
                               << QStringLiteral("Work \u00fc \u4e2d")
                               << QStringLiteral("Work \u00fc \u4e2d");
        QTest::newRow("newline") << QStringLiteral("a\nb") << "a" + r + "b"
                                 << QStringLiteral("a\\nb");
        QTest::newRow("escape sequence retitling the terminal")
            << QStringLiteral("\x1b]0;owned\x07x") << r + "]0;owned" + r + "x"
            << QStringLiteral("\\x1b]0;owned\\x07x");
        QTest::newRow("DEL and C1 CSI") << QStringLiteral("a\u007f\u009b2J") << "a" + r + r + "2J"
                                        << QStringLiteral("a\\x7f\\x9b2J");
        QTest::newRow("right-to-left override")
            << QStringLiteral("txt.\u202eexe") << "txt." + r + "exe"
            << QStringLiteral("txt.\\u202eexe");
        QTest::newRow("isolate and mark")
            << QStringLiteral("\u2067a\u200f") << r + "a" + r << QStringLiteral("\\u2067a\\u200f");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029c") << "a" + r + "b" + r + "c"
            << QStringLiteral("a\\u2028b\\u2029c");
    }
    void unsafeCharacters() {
        QFETCH(QString, text);
        QTEST(printable(text), "printed");
        QTEST(escapedForLog(text), "logged");
    }

    // A name with a newline must not write a second, forged line.
    void logLinesEscapeWhatTheyCarry() {
        LogCapture log;
        const QString name = QStringLiteral("Work'\nAppState: Deleted layout 'Play");
        logLine(QStringLiteral("AppState: Added layout '") + name + u'\'');
        QCOMPARE(log.lines(),
                 QStringList{QStringLiteral("AppState: Added layout 'Work'\\nAppState: Deleted "
                                            "layout 'Play'")});
    }

    // JSON output keeps the exact text for readers but shows a terminal nothing it obeys.
    void jsonOutputEscapesWhatWritersLeaveRaw() {
        const QString name = QStringLiteral("a\u009b\u202e\u2028\u007f\n\u00fc");
        const QByteArray json =
            jsonPrintable(QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson());
        for (const char* raw : {"\xc2\x9b", "\xe2\x80\xae", "\xe2\x80\xa8", "\x7f", "\n\""})
            QVERIFY2(!json.contains(raw), json.constData());
        QVERIFY(json.contains("\\u009b") && json.contains("\\u202e"));
        QCOMPARE(QJsonDocument::fromJson(json).object().value(QStringLiteral("name")).toString(),
                 name);
        const QByteArray plain = QJsonDocument(QJsonObject{{QStringLiteral("n"), 1}}).toJson();
        QCOMPARE(jsonPrintable(plain), plain);
    }
};

QTEST_GUILESS_MAIN(PrintableTextTest)
#include "PrintableTextTest.moc"
