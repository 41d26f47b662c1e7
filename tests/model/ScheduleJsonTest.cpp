// The stored schedules document: what reads, what makes the whole array unreadable, and how
// it is written.
#include "model/ScheduleJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tavorin;

namespace {

// One well-formed element carrying all nine keys. readsEveryField checks its values, and
// withElement derives every other row from it.
const char* const validElement = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "layoutId":"0E984725-C51C-4BF4-9960-E1C80E27ABA0","enabled":true,"name":"Work",
    "startHour":9,"startMinute":0,"endHour":17,"endMinute":30,
    "daysOfWeek":[true,true,true,true,true,false,false]})";

// Parses the valid element, applies one change and wraps the result in a one-element compact
// array. Each row therefore differs from a good document by exactly that change.
QByteArray withElement(const std::function<void(QJsonObject&)>& change) {
    QJsonObject o = QJsonDocument::fromJson(validElement).object();
    change(o);
    return QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Compact);
}

} // namespace

class ScheduleJsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEveryField() {
        // Brackets around the element make a one-element array.
        const auto decoded = decodeSchedules(QByteArray("[") + validElement + "]");
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        // The expected count is 1u because size() on std::vector is unsigned.
        QCOMPARE(decoded.schedules.size(), 1u);
        const LayoutSchedule& s = decoded.schedules[0];
        QCOMPARE(s.id, QUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")));
        QCOMPARE(s.name, QStringLiteral("Work"));
        QCOMPARE(s.endMinute, 30);
        QCOMPARE(s.daysOfWeek, (std::vector<bool>{true, true, true, true, true, false, false}));
        // The decoded 9, 0, 17 and 30 feed timeRangeText, giving "09:00 – 17:30".
        QCOMPARE(s.timeRangeText(), QStringLiteral("09:00 \u2013 17:30"));
    }

    void acceptedVariations_data() {
        QTest::addColumn<QByteArray>("json");
        // An empty array is a readable document with zero schedules.
        QTest::newRow("empty array") << QByteArray("[]");
        // Ids are parsed regardless of letter case.
        QTest::newRow("lower-case uuid") << withElement([](QJsonObject& o) {
            o["id"] = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");
        });
        QTest::newRow("unknown key ignored")
            << withElement([](QJsonObject& o) { o["colour"] = QStringLiteral("green"); });
        // 0:00 and 23:59 are the inclusive bounds of the accepted range.
        QTest::newRow("edges of the day") << withElement([](QJsonObject& o) {
            o["startHour"] = 0;
            o["startMinute"] = 0;
            o["endHour"] = 23;
            o["endMinute"] = 59;
        });
    }
    void acceptedVariations() {
        QFETCH(QByteArray, json);
        const auto decoded = decodeSchedules(json);
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
    }

    void unreadableDocuments_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("errorMentions");
        // For documents that fail as a whole, any non-empty error will do: an empty errorMentions
        // skips the text check.
        QTest::newRow("not JSON") << QByteArray("[{") << QString();
        QTest::newRow("top level object") << QByteArray("{}") << QString();
        // The error names the position of the bad element, counted from 0.
        QTest::newRow("element not an object") << QByteArray("[1]") << "schedule 0";
        // Each of the nine keys is rejected both when absent and when null, and the error must
        // name the key.
        for (const char* key : {"id", "layoutId", "enabled", "name", "startHour", "startMinute",
                                "endHour", "endMinute", "daysOfWeek"}) {
            const QString k = QString::fromLatin1(key);
            // The lambda captures k by reference; this is only valid because withElement calls it
            // at once, within the same loop pass.
            QTest::addRow("missing %s", key)
                << withElement([&](QJsonObject& o) { o.remove(k); }) << k;
            QTest::addRow("null %s", key)
                << withElement([&](QJsonObject& o) { o[k] = QJsonValue::Null; }) << k;
        }
        // enabled must be a JSON boolean; the number 1 is not converted.
        QTest::newRow("enabled as number")
            << withElement([](QJsonObject& o) { o["enabled"] = 1; }) << "enabled";
        QTest::newRow("hour as text")
            << withElement([](QJsonObject& o) { o["startHour"] = QStringLiteral("9"); })
            << "startHour";
        // Hours must be whole numbers. 9.5 fails here, just as the text "9" fails in the row
        // above.
        QTest::newRow("hour with fraction")
            << withElement([](QJsonObject& o) { o["endHour"] = 9.5; }) << "endHour";
        QTest::newRow("malformed uuid")
            << withElement([](QJsonObject& o) { o["layoutId"] = QStringLiteral("nope"); })
            << "layoutId";
        QTest::newRow("day not a boolean") << withElement([](QJsonObject& o) {
            o["daysOfWeek"] = QJsonArray{true, 0};
        }) << "daysOfWeek";

        // Every field's range, checked here for the stored list, D-Bus and the command line
        // alike. An hour of -9e18 once overflowed the schedule's time arithmetic.
        const std::pair<const char*, qint64> outOfRange[] = {
            {"startHour", 24},   {"startHour", -1}, {"endHour", 99},
            {"startMinute", 60}, {"endMinute", -5}, {"startHour", -9000000000000000000},
        };
        // The expected text stops at "outside 0 to", so one wording covers both hour and minute
        // bounds. For example, startHour 24 expects 'key "startHour": 24 is outside 0 to'.
        for (const auto& [key, value] : outOfRange) {
            const QString k = QString::fromLatin1(key);
            // The cast to long long matches %lld whatever type qint64 is defined as.
            QTest::addRow("%s %lld", key, static_cast<long long>(value))
                << withElement([&](QJsonObject& o) { o[k] = value; })
                << QStringLiteral("key \"%1\": %2 is outside 0 to").arg(k).arg(value);
        }
        // The array must hold exactly seven entries; 0, 3, 6 and 8 each fail with the count in the
        // message. LayoutSchedule itself tolerates other lengths in memory.
        for (int days : {0, 3, 6, 8})
            QTest::addRow("%d days", days) << withElement([&](QJsonObject& o) {
                // QVariantList(days, true) builds a list of `days` copies of true.
                o["daysOfWeek"] = QJsonArray::fromVariantList(QVariantList(days, true));
            }) << QStringLiteral("key \"daysOfWeek\": %1 days, expected 7").arg(days);
        QTest::newRow("empty name")
            << withElement([](QJsonObject& o) { o["name"] = QString(); }) << "the name is empty";
        // A name of only spaces counts as empty, the same as "".
        QTest::newRow("blank name")
            << withElement([](QJsonObject& o) { o["name"] = QStringLiteral("   "); })
            << "the name is empty";
        // 257 characters is one over the 256 limit.
        QTest::newRow("name of 257 characters")
            << withElement([](QJsonObject& o) { o["name"] = QString(257, u'n'); })
            << "a name holds at most 256 characters";
    }
    void unreadableDocuments() {
        QFETCH(QByteArray, json);
        QFETCH(QString, errorMentions);
        // A good element before the bad one is not kept either.
        QByteArray document = json;
        // Every withElement row starts with "[{", so a good element is inserted before the bad
        // one. Rows like "[1]" and "{}" stay as they are. "[{" alone also gets the prefix and
        // stays malformed JSON.
        if (json.startsWith("[{"))
            document = QByteArray("[") + validElement + "," + json.mid(1);
        const auto decoded = decodeSchedules(document);
        QVERIFY(!decoded.ok);
        // Reading is all-or-nothing: on any error no schedule is returned, not even the good one
        // before the bad one.
        QVERIFY(decoded.schedules.empty());
        QVERIFY(!decoded.error.isEmpty());
        if (!errorMentions.isEmpty())
            QVERIFY2(decoded.error.contains(errorMentions), qPrintable(decoded.error));
    }

    void writesCompactUpperCaseAndReadsBack() {
        LayoutSchedule s;
        s.id = QUuid(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
        s.layoutId = QUuid::createUuid();
        s.enabled = false;
        // Quotes and a non-ASCII letter check that JSON escaping and UTF-8 survive the round trip.
        s.name = QStringLiteral("Nacht \"22\" \u00fc");
        s.startHour = 22;
        s.endHour = 6;
        s.daysOfWeek = {true, false, false, false, false, false, true};
        // Two identical copies are written and both come back, so equal records are not merged.
        const QByteArray bytes = encodeSchedules({s, s});
        // The id was set from lower-case text but is written in upper case without braces.
        QVERIFY(bytes.contains("\"6F9619FF-8B86-D011-B42D-00C04FC964FF\""));
        // Compact output: no line breaks and no space after a colon.
        QVERIFY(!bytes.contains('\n') && !bytes.contains(": "));
        const QJsonObject o = QJsonDocument::fromJson(bytes).array().at(0).toObject();
        // Exactly the nine fields are written, with nothing extra.
        QCOMPARE(o.keys().size(), 9);
        // enabled is written as a JSON boolean and the hours as JSON numbers; isDouble covers
        // every JSON number in Qt.
        QVERIFY(o.value("enabled").isBool() && o.value("startHour").isDouble());
        const auto decoded = decodeSchedules(bytes);
        QVERIFY(decoded.ok);
        // The read-back list equals what was written, so every field survives the round trip.
        QCOMPARE(decoded.schedules, (std::vector<LayoutSchedule>{s, s}));
        // An empty list is written as "[]".
        QCOMPARE(encodeSchedules({}), QByteArray("[]"));
    }
};

QTEST_GUILESS_MAIN(ScheduleJsonTest)
#include "ScheduleJsonTest.moc"
