// The preferences file read without Qt's JSON reader where the text is plainly well formed: the
// object must be the one Qt's reader makes of the same text, and anything else is left to it.
#include "store/PreferencesText.h"
#include "store/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tavorin;

// readPreferencesText either returns a reading or declines with nullopt. Rows marked direct must
// be read by it; the rest must be declined so that Qt's reader handles them.
class PreferencesTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAsQtsReaderDoes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("direct");
        // This text is stored through bytesValue, the same conversion the store uses, so its
        // escapes and non-ASCII bytes end up inside a text member.
        const QByteArray layouts =
            "[{\"name\":\"\xC3\x84rger \xE2\x80\x94 \\\"x\\\" \\\\ \\n \\u00e9\",\"n\":[1,2.5]}]";
        const QJsonObject written{
            {QStringLiteral("com.brontel.tavorin.layouts"), Preferences::bytesValue(layouts)},
            {QStringLiteral("com.brontel.tavorin.recentlyApplied"),
             QJsonArray{QStringLiteral("A"), QStringLiteral("B")}},
            {QStringLiteral("launchAtLogin"), true},
            {QStringLiteral("com.brontel.tavorin.displayChangeDelay"), 2.5},
            {QStringLiteral("binary"), Preferences::bytesValue(QByteArray("\xff\x00", 2))},
        };
        // The file as Qt writes it, in both its indented and compact layouts, must be read
        // directly.
        QTest::newRow("as written, indented")
            << QJsonDocument(written).toJson(QJsonDocument::Indented) << true;
        QTest::newRow("as written, compact")
            << QJsonDocument(written).toJson(QJsonDocument::Compact) << true;
        QTest::newRow("empty") << QByteArray(" { } ") << true;
        QTest::newRow("text beside another key")
            << QByteArray(R"({"k": {"text": "a", "more": [1, {"b": null}]}})") << true;
        // A duplicate key, a byte order mark inside a document, a surrogate pair escape, a
        // top-level array, trailing text and a cut-off file must all be declined.
        QTest::newRow("key given twice") << QByteArray(R"({"k": 1, "k": 2})") << false;
        QTest::newRow("byte order mark inside a document")
            << QByteArray("{\"k\": {\"text\": \"[\xEF\xBB\xBF]\"}}") << false;
        QTest::newRow("surrogate pair escape")
            << QByteArray(R"({"k": {"text": "\ud83d\ude00"}})") << false;
        QTest::newRow("array at the top") << QByteArray("[true]") << false;
        QTest::newRow("text after the object") << QByteArray("{\"k\": 1} x") << false;
        QTest::newRow("cut short") << QByteArray("{\"k\": {\"text\": \"abc") << false;
    }
    void readsAsQtsReaderDoes() {
        QFETCH(QByteArray, text);
        QFETCH(bool, direct);
        const std::optional<PreferencesTextReading> read = readPreferencesText(text);
        // has_value must match the row's direct flag exactly, whether the text is accepted or
        // declined.
        QCOMPARE(read.has_value(), direct);
        if (!read)
            return;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        // Where the direct reader accepts the text, Qt's reader must parse that text without error
        // and produce an equal object.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(read->object, document.object());
        // The bytes kept of each stored document are the ones its value holds.
        for (auto it = read->documents.cbegin(); it != read->documents.cend(); ++it)
            QCOMPARE(std::optional(it.value()), Preferences::bytesOf(read->object.value(it.key())));
    }
};

// Runs the test without creating a GUI application.
QTEST_GUILESS_MAIN(PreferencesTextTest)
#include "PreferencesTextTest.moc"
