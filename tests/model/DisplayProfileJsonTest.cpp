// The stored profile list: exact round trips, optional and unknown keys, and documents that
// must not read at all.
#include "model/DisplayProfileJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tavorin;

namespace {

// Two profiles cover both ends: the first has every key, an unknown "futureKey", lower-case UUID
// text, a display id at the unsigned 32-bit maximum, negative origins and a name in decomposed
// form; the second has a null default layout, zero timestamps and no displays.
const char* const baseDocument = R"([
 {"id": "5c7a7e2b-1f3d-4e9a-9b1c-2d3e4f5a6b7c", "name": "Desk", "isAutoApplyEnabled": true,
  "defaultLayoutId": "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "createdAt": 786000000.25,
  "lastSeenAt": 786000123.125, "futureKey": [1, 2],
  "fingerprint": {"displayCount": 2, "displays": [
    {"displayId": 4294967295, "width": 1512, "height": 982, "localizedName": "Built-in Display",
     "originX": -1512, "originY": 0, "isBuiltIn": true},
    {"displayId": 69733382, "width": 2560, "height": 1440, "localizedName": "E\u0301cran 27",
     "originX": 0, "originY": -458, "isBuiltIn": false}]}},
 {"id": "11111111-2222-3333-4444-555555555555", "name": "Empty", "isAutoApplyEnabled": false,
  "createdAt": 0, "lastSeenAt": 1, "defaultLayoutId": null,
  "fingerprint": {"displayCount": 0, "displays": []}}
])";

// The base document with one value replaced by raw JSON text (or removed when `raw` is null).
// `path` walks objects by key and arrays by index: "0/fingerprint/displays/1/width".
QByteArray documentWith(const QString& path, const QByteArray& raw) {
    // The edited value is first stored as this placeholder string and swapped for `raw` as text
    // after serialising, so the reader sees the test text spelled exactly as given (4294967296,
    // 1e300, "2") rather than as QJsonDocument would write it again.
    const QString marker = QStringLiteral("@@raw@@");
    // Declared as std::function so the lambda can call itself through the reference it captures;
    // each level edits a copy of its node and returns it for the parent to store back, because
    // Qt's JSON containers are values.
    std::function<QJsonValue(const QJsonValue&, QStringList)> edit =
        [&](const QJsonValue& node, QStringList steps) -> QJsonValue {
        // `steps` is taken by value, so each recursion takes the first step of its own copy; when
        // no steps remain, that node is replaced or removed.
        const QString step = steps.takeFirst();
        const bool last = steps.isEmpty();
        if (node.isArray()) {
            QJsonArray array = node.toArray();
            // Array steps are read as indices: the "1" in "0/fingerprint/displays/1" selects the
            // second display.
            const int i = step.toInt();
            if (last && raw.isNull())
                array.removeAt(i);
            else
                array[i] = last ? QJsonValue(marker) : edit(array.at(i), steps);
            return array;
        }
        // A key that is not there gives an undefined value, which toObject turns into an empty
        // object, so a path can also add keys the base document lacks.
        QJsonObject object = node.toObject();
        if (last && raw.isNull())
            object.remove(step);
        else
            object[step] = last ? QJsonValue(marker) : edit(object.value(step), steps);
        return object;
    };
    // For "0/fingerprint/displays/1/width" the split gives five steps: index 0, the keys
    // "fingerprint" and "displays", index 1, then "width" as the key to change.
    const QJsonValue edited = edit(QJsonDocument::fromJson(baseDocument).array(), path.split(u'/'));
    // Compact output writes the placeholder as "@@raw@@" inside quotes, exactly the text the
    // replace below looks for.
    QByteArray bytes = QJsonDocument(edited.toArray()).toJson(QJsonDocument::Compact);
    // After a removal no placeholder was written, so there is nothing to replace.
    if (!raw.isNull())
        bytes.replace("\"" + marker.toUtf8() + "\"", raw);
    return bytes;
}

} // namespace

// Each private slot runs as one test; a slot ending in _data supplies the rows for the slot of the
// same name, which reads them column by column with QFETCH.
class DisplayProfileJsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEveryField() {
        const DisplayProfilesDecoding decoded = decodeDisplayProfiles(baseDocument);
        // QVERIFY2 prints the decoder's error text, so a failure on the base document names what
        // stopped it.
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QCOMPARE(decoded.profiles.size(), 2u);
        const DisplayProfile& desk = decoded.profiles[0];
        // The stored id is lower case; it must equal the UUID parsed from the upper-case form.
        QCOMPARE(desk.id,
                 QUuid::fromString(QStringLiteral("5C7A7E2B-1F3D-4E9A-9B1C-2D3E4F5A6B7C")));
        QCOMPARE(desk.name, QStringLiteral("Desk"));
        QVERIFY(desk.isAutoApplyEnabled);
        QCOMPARE(desk.defaultLayoutId,
                 QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9")));
        // Both fractions are exact in binary, so the values must come back unchanged.
        QCOMPARE(desk.createdAt.secondsSinceReference, 786000000.25);
        QCOMPARE(desk.lastSeenAt.secondsSinceReference, 786000123.125);
        QCOMPARE(desk.fingerprint.displayCount, 2);
        const DisplayInfo& panel = desk.fingerprint.displays[0];
        // 4294967295 is the largest unsigned 32-bit value.
        QCOMPARE(panel.displayId, 4294967295u);
        QCOMPARE(panel.originX, -1512);
        QVERIFY(panel.isBuiltIn);
        // Names are kept exactly as stored, not normalised.
        QCOMPARE(desk.fingerprint.displays[1].localizedName, QStringLiteral("E\u0301cran 27"));
        QCOMPARE(desk.fingerprint.displays[1].originY, -458);
        const DisplayProfile& empty = decoded.profiles[1];
        // JSON null for defaultLayoutId reads as no default layout.
        QVERIFY(!empty.defaultLayoutId);
        QVERIFY(!empty.isAutoApplyEnabled);
        // displayCount 0 with an empty displays list is accepted.
        QVERIFY(empty.fingerprint.displays.empty());
    }

    void roundTripIsExact() {
        const auto first = decodeDisplayProfiles(baseDocument);
        const DisplayProfilesEncoding encoded = encodeDisplayProfiles(first.profiles);
        QVERIFY(encoded.ok);
        QVERIFY(!encoded.bytes.contains('\n'));
        // The absent default layout of "Empty" is left out, not written as null.
        QVERIFY(!encoded.bytes.contains("null"));
        // Unknown keys are dropped on reading, so they are not written back.
        QVERIFY(!encoded.bytes.contains("futureKey"));
        // The id read from lower-case text is written upper case.
        QVERIFY(encoded.bytes.contains("\"5C7A7E2B-1F3D-4E9A-9B1C-2D3E4F5A6B7C\""));
        // The profile without a default layout has no key for it.
        QCOMPARE(encoded.bytes.count("defaultLayoutId"), 1);
        const auto second = decodeDisplayProfiles(encoded.bytes);
        QVERIFY(second.ok);
        QCOMPARE(second.profiles, first.profiles);
        // Encoding what was decoded gives the same bytes again.
        QCOMPARE(encodeDisplayProfiles(second.profiles).bytes, encoded.bytes);
        QCOMPARE(encodeDisplayProfiles({}).bytes, QByteArray("[]"));
    }

    void optionalKeys_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("raw");
        // A null `raw` removes the key; the next row writes JSON null instead; both must read as
        // no default layout.
        QTest::newRow("default layout missing") << "0/defaultLayoutId" << QByteArray();
        QTest::newRow("default layout null") << "0/defaultLayoutId" << QByteArray("null");
    }

    void optionalKeys() {
        QFETCH(QString, path);
        QFETCH(QByteArray, raw);
        const auto decoded = decodeDisplayProfiles(documentWith(path, raw));
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        // Profile 0 is "Desk", the one with a default layout in the base document, so the absence
        // here comes from the edit.
        QVERIFY(!decoded.profiles[0].defaultLayoutId);
    }

    void unreadable_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("error"); // a part of the description
        // Shorthands: `without` removes the value at a path, `with` replaces it by raw JSON text.
        const auto without = [](const char* path) { return documentWith(path, QByteArray()); };
        const auto with = [](const char* path, const char* raw) {
            return documentWith(path, QByteArray(raw));
        };
        QTest::newRow("not JSON") << QByteArray("[{") << "not valid JSON";
        QTest::newRow("empty") << QByteArray("") << "not valid JSON";
        // Well-formed JSON of the wrong shape: the top level must be a list and each entry an
        // object.
        QTest::newRow("an object, not a list") << QByteArray("{}") << "expected an array";
        QTest::newRow("a profile that is no object") << QByteArray("[1]") << "expected an object";
        // Each required profile key gives two rows, missing and null; the expected error names the
        // key.
        for (const char* key :
             {"id", "name", "fingerprint", "isAutoApplyEnabled", "createdAt", "lastSeenAt"}) {
            QTest::addRow("without %s", key)
                << without(qPrintable(QStringLiteral("0/") + QLatin1StringView(key))) << key;
            QTest::addRow("%s null", key)
                << with(qPrintable(QStringLiteral("0/") + QLatin1StringView(key)), "null") << key;
        }
        // Display keys are removed from the second display of "Desk", so the check must reach past
        // the first one.
        for (const char* key :
             {"displayId", "width", "height", "localizedName", "originX", "originY", "isBuiltIn"}) {
            QTest::addRow("display without %s", key)
                << without(qPrintable(QStringLiteral("0/fingerprint/displays/1/") +
                                      QLatin1StringView(key)))
                << key;
        }
        QTest::newRow("without displayCount")
            << without("0/fingerprint/displayCount") << "displayCount";
        QTest::newRow("without displays") << without("0/fingerprint/displays") << "displays";
        // UUID fields take only UUID text; "desk" and "none" are strings but still fail.
        QTest::newRow("id not a UUID") << with("0/id", "\"desk\"") << "id";
        QTest::newRow("default layout not a UUID")
            << with("0/defaultLayoutId", "\"none\"") << "defaultLayoutId";
        QTest::newRow("default layout a number")
            << with("0/defaultLayoutId", "7") << "defaultLayoutId";
        // No coercion: quoted "true" and "786000000" are refused for a boolean and a timestamp.
        QTest::newRow("switch as text")
            << with("0/isAutoApplyEnabled", "\"true\"") << "isAutoApplyEnabled";
        QTest::newRow("timestamp as text") << with("0/createdAt", "\"786000000\"") << "createdAt";
        // Display ids must fit unsigned 32 bits: -1 is below the range and 4294967296 is one past
        // 4294967295.
        QTest::newRow("display id negative")
            << with("0/fingerprint/displays/0/displayId", "-1") << "displayId";
        QTest::newRow("display id beyond 32 bits")
            << with("0/fingerprint/displays/0/displayId", "4294967296") << "displayId";
        // Integer fields refuse fractions; 1e300 is whole but far outside the range of originX.
        QTest::newRow("width with a fraction")
            << with("0/fingerprint/displays/0/width", "1512.5") << "width";
        QTest::newRow("origin beyond 64 bits")
            << with("0/fingerprint/displays/0/originX", "1e300") << "originX";
        QTest::newRow("count as text")
            << with("0/fingerprint/displayCount", "\"2\"") << "displayCount";
        QTest::newRow("displays as object") << with("0/fingerprint/displays", "{}") << "displays";
        QTest::newRow("fingerprint as list") << with("0/fingerprint", "[]") << "fingerprint";
        QTest::newRow("name as number") << with("1/name", "5") << "name";
        // One character past the 256-character limit; the expected text is a part of the error.
        QTest::newRow("name of 257 characters")
            << with("1/name", "\"" + QByteArray(257, 'n') + "\"")
            << "a name holds at most 256 characters";
    }

    void unreadable() {
        QFETCH(QByteArray, document);
        QFETCH(QString, error);
        const DisplayProfilesDecoding decoded = decodeDisplayProfiles(document);
        // A failure rejects the whole document: no profile is returned, not even one read before
        // the faulty one.
        QVERIFY(!decoded.ok);
        QVERIFY(decoded.profiles.empty());
        QVERIFY2(decoded.error.contains(error), qPrintable(decoded.error));
    }

    void timestampThatIsNoNumberIsNotWritten() {
        auto profiles = decodeDisplayProfiles(baseDocument).profiles;
        // NaN has no JSON number form, so encoding must fail.
        profiles[1].lastSeenAt.secondsSinceReference = std::numeric_limits<double>::quiet_NaN();
        const DisplayProfilesEncoding encoded = encodeDisplayProfiles(profiles);
        QVERIFY(!encoded.ok);
        // A failed encoding returns no bytes, not a partial list.
        QVERIFY(encoded.bytes.isEmpty());
        // The error names the profile by its name, here the second profile "Empty".
        QVERIFY(encoded.error.contains(QStringLiteral("Empty")));
    }
};

QTEST_GUILESS_MAIN(DisplayProfileJsonTest)
#include "DisplayProfileJsonTest.moc"
