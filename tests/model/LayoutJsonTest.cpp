// The layouts document: strict reading with located failures, exact round trips, and input
// that is malformed, huge or hostile.
#include "model/LayoutJson.h"
#include "model/LayoutsDirectReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

#include <sys/resource.h>

using namespace tavorin;

// Needed so Layout can be a QTest data column, as in roundTrips_data.
Q_DECLARE_METATYPE(tavorin::Layout)

namespace {

// Two layouts: the first with every optional field, the second with none.
const char* const baseDocument = R"([
 {"id": "5C7A7E2B-1F3D-4E9A-9B1C-2D3E4F5A6B7C", "name": "Work", "icon": "star",
  "hotkey": "Ctrl+Shift+1", "hotkeyModifiers": 393216, "hotkeyKeyCode": 18,
  "createdAt": 786000000.25, "updatedAt": 786000123.5,
  "monitorConfig": {"displayCount": 2, "displayIds": [1, 4294967295], "description": "A + B",
                    "displayResolutions": [{"width": 1920, "height": 1080},
                                           {"width": 2560, "height": 1440}],
                    "displayNames": ["A", "B"]},
  "windows": [{"id": "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "appBundleId": "org.example.Editor",
               "appName": "Editor", "windowTitle": "notes.txt", "frame": [[10.5, -20], [800, 600]],
               "displayId": 1, "windowIndex": 0, "zIndex": 0, "isMinimized": false,
               "isOtherSpace": true, "desktop": 2}],
  "excludedAppBundleIds": ["org.example.Mail"]},
 {"id": "11111111-2222-3333-4444-555555555555", "name": "Bare", "icon": "circle",
  "createdAt": 0, "updatedAt": 1,
  "monitorConfig": {"displayCount": 1, "displayIds": [], "description": ""},
  "windows": []}
])";

// The base document with the value at `path` ("0/windows/0/frame") replaced by the raw JSON
// text `raw`, or removed when `raw` is null.
QByteArray documentWith(const QString& path, const QByteArray& raw) {
    // The placeholder with its quotes, as compact serialisation writes the string value set below.
    const QByteArray marker = "\"@@raw@@\"";
    // The same edit as in the profile tests: a self-calling std::function walks the path, a
    // missing key on the way becomes an empty object, and the last step is replaced by the
    // placeholder or removed.
    const std::function<QJsonValue(const QJsonValue&, QStringList)> edit =
        [&](const QJsonValue& node, QStringList steps) -> QJsonValue {
        const QString step = steps.takeFirst();
        const bool last = steps.isEmpty();
        const QJsonValue replacement = QJsonValue(QStringLiteral("@@raw@@"));
        if (node.isArray()) {
            QJsonArray array = node.toArray();
            // Array steps are indices: "0/windows/0/frame" goes index 0, key "windows", index 0,
            // key "frame".
            const int i = step.toInt();
            if (last && raw.isNull())
                array.removeAt(i);
            else
                array[i] = last ? replacement : edit(array.at(i), steps);
            return array;
        }
        QJsonObject object = node.toObject();
        if (last && raw.isNull())
            object.remove(step);
        else
            object[step] = last ? replacement : edit(object.value(step), steps);
        return object;
    };
    // Parsed afresh on each call, so every row starts from the untouched base document.
    const QJsonValue base = QJsonDocument::fromJson(baseDocument).array();
    QByteArray bytes =
        QJsonDocument(edit(base, path.split(u'/')).toArray()).toJson(QJsonDocument::Compact);
    // The raw text goes in as written, so rows can pass numbers like 9223372036854775808 or 1e999
    // digit for digit; after a removal there is no placeholder and nothing is replaced.
    return bytes.replace(marker, raw);
}

QByteArray removed(const QString& path) {
    return documentWith(path, QByteArray());
}

// Every comparison with the base document goes through here; qFatal ends the whole run, since no
// later result means anything if the base itself fails to decode.
std::vector<Layout> decodeBase() {
    const LayoutsDecoding d = decodeLayouts(baseDocument);
    if (!d.ok)
        qFatal("base document does not decode: %s", qPrintable(d.error));
    return d.layouts;
}

// Each call gets a fresh random id, so two windows made here are never equal; optional fields stay
// unset.
WindowInfo window(double x, double y, double w, double h) {
    WindowInfo info;
    info.id = QUuid::createUuid();
    info.appBundleId = QStringLiteral("org.example.App");
    info.appName = QStringLiteral("App");
    info.frame = QRectF(x, y, w, h);
    return info;
}

// Only required fields are set, so it encodes with no optional key; the random id makes each call
// a different layout.
Layout minimalLayout() {
    Layout l;
    l.id = QUuid::createUuid();
    l.name = QStringLiteral("Minimal");
    l.icon = QStringLiteral("square");
    l.createdAt = {786000000.0};
    l.updatedAt = {786000000.0};
    l.monitorConfig.displayCount = 1;
    l.monitorConfig.displayIds = {7};
    l.monitorConfig.description = QStringLiteral("Built-in");
    l.windows = {window(0, 0, 640, 480)};
    return l;
}

// A value that is not an object gives no keys.
QStringList keysOf(const QJsonValue& v) {
    return v.toObject().keys();
}

// QCOMPARE on doubles is fuzzy; comparing the raw bit patterns proves a value came back bit for
// bit.
quint64 bits(double d) {
    return std::bit_cast<quint64>(d);
}

// ru_maxrss is the peak resident size so far and never falls, so a difference only shows growth
// above the earlier peak.
long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class LayoutJsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void baseDocumentReadsEveryField() {
        const std::vector<Layout> layouts = decodeBase();
        QCOMPARE(layouts.size(), 2u);
        const Layout& l = layouts[0];
        QCOMPARE(l.id, QUuid::fromString(QStringLiteral("5C7A7E2B-1F3D-4E9A-9B1C-2D3E4F5A6B7C")));
        // Optional fields are compared as std::optional, so an absent value fails instead of
        // comparing as empty.
        QCOMPARE(l.hotkey, std::optional<QString>(QStringLiteral("Ctrl+Shift+1")));
        QCOMPARE(l.hotkeyModifiers, std::optional<quint64>(393216));
        QCOMPARE(l.hotkeyKeyCode, std::optional<quint16>(18));
        QCOMPARE(l.createdAt.secondsSinceReference, 786000000.25);
        // 4294967295, the unsigned 32-bit maximum, is kept exactly.
        QCOMPARE(l.monitorConfig.displayIds, (std::vector<quint32>{1, 4294967295u}));
        QCOMPARE(l.monitorConfig.displayResolutions->at(1), (DisplayResolution{2560, 1440}));
        QCOMPARE(*l.monitorConfig.displayNames,
                 (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        const WindowInfo& w = l.windows.at(0);
        // The frame [[10.5, -20], [800, 600]] reads as origin then size: x 10.5, y -20, width 800,
        // height 600.
        QCOMPARE(w.frame, QRectF(10.5, -20, 800, 600));
        QCOMPARE(w.windowTitle, std::optional<QString>(QStringLiteral("notes.txt")));
        QCOMPARE(w.isOtherSpace, std::optional<bool>(true));
        QCOMPARE(w.desktop, std::optional<qint64>(2));
        QCOMPARE(*l.excludedAppBundleIds, QSet<QString>{QStringLiteral("org.example.Mail")});
        const Layout& bare = layouts[1];
        // The second layout has none of the optional keys, and each reads as absent rather than
        // empty.
        QVERIFY(!bare.hotkey && !bare.hotkeyModifiers && !bare.hotkeyKeyCode);
        QVERIFY(!bare.excludedAppBundleIds);
        QVERIFY(!bare.monitorConfig.displayResolutions && !bare.monitorConfig.displayNames);
    }

    void decodeFailures_data() {
        QTest::addColumn<QByteArray>("json");
        // Holds a part of the expected message; decodeFailures checks it with contains.
        QTest::addColumn<QString>("error");

        // The document as a whole.
        QTest::newRow("not JSON") << QByteArray("layouts: none") << "not valid JSON";
        QTest::newRow("empty") << QByteArray("") << "not valid JSON";
        // Dropping the last 20 bytes leaves the closing brackets missing.
        QTest::newRow("truncated") << QByteArray(baseDocument).chopped(20) << "not valid JSON";
        // One extra closing bracket after a complete list.
        QTest::newRow("trailing garbage") << QByteArray(baseDocument) + "]"
                                          << "not valid JSON";
        QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\xfe\"]") << "not valid JSON";
        // 1e999 lies beyond the largest double, and the whole document is refused as invalid.
        QTest::newRow("number overflows a double")
            << documentWith("0/createdAt", "1e999") << "not valid JSON";
        QTest::newRow("top-level object")
            << QByteArray(R"({"layouts": []})") << "top level is an object, expected an array";
        // A JSON string as the whole document is refused by the parser, so it fails as invalid
        // JSON, not as the wrong type.
        QTest::newRow("top-level string") << QByteArray(R"("[]")") << "not valid JSON";
        // Errors give their place from the outside in: layout index, key, then nested element, as
        // in "layout 0, key \"windows\", window 0".
        QTest::newRow("layout not an object")
            << QByteArray("[[]]") << "layout 0: expected an object, found an array";

        // Required keys at each level.
        for (const char* key :
             {"id", "name", "icon", "createdAt", "updatedAt", "monitorConfig", "windows"})
            QTest::addRow("layout without %s", key)
                << removed(QStringLiteral("1/") + key)
                << QStringLiteral("layout 1, key \"%1\": required key is missing").arg(key);
        // Required layout keys above are removed from layout 1 and window keys from window 0 of
        // layout 0, so the index in each message is checked too.
        for (const char* key : {"id", "appBundleId", "appName", "frame", "displayId", "windowIndex",
                                "zIndex", "isMinimized"})
            QTest::addRow("window without %s", key)
                << removed(QStringLiteral("0/windows/0/") + key)
                << QStringLiteral("layout 0, key \"windows\", window 0, key \"%1\": required key "
                                  "is missing")
                       .arg(key);
        for (const char* key : {"displayCount", "displayIds", "description"})
            QTest::addRow("configuration without %s", key)
                << removed(QStringLiteral("0/monitorConfig/") + key)
                << QStringLiteral("layout 0, key \"monitorConfig\", key \"%1\": required key is "
                                  "missing")
                       .arg(key);
        // Resolution keys are removed from the second resolution, so "resolution 1" must appear.
        for (const char* key : {"width", "height"})
            QTest::addRow("resolution without %s", key)
                << removed(QStringLiteral("0/monitorConfig/displayResolutions/1/") + key)
                << QStringLiteral("key \"displayResolutions\", resolution 1, key \"%1\": required "
                                  "key is missing")
                       .arg(key);

        // Wrong JSON types, including null for a required field.
        const QString windowPath = QStringLiteral("layout 0, key \"windows\", window 0, ");
        // null does not stand in for a required field; it fails as the wrong type.
        QTest::newRow("required name null")
            << documentWith("0/name", "null") << "key \"name\": expected a string, found null";
        QTest::newRow("name a number")
            << documentWith("1/name", "7")
            << "layout 1, key \"name\": expected a string, found a number";
        // Optional fields still have a type when present.
        QTest::newRow("hotkey a number")
            << documentWith("0/hotkey", "1") << "key \"hotkey\": expected a string, found a number";
        QTest::newRow("createdAt a string")
            << documentWith("0/createdAt", "\"2024-01-01\"")
            << "key \"createdAt\": expected a timestamp (a number), found a string";
        QTest::newRow("monitorConfig an array")
            << documentWith("0/monitorConfig", "[]")
            << "key \"monitorConfig\": expected an object, found an array";
        QTest::newRow("windows an object") << documentWith("0/windows", "{}")
                                           << "key \"windows\": expected an array, found an object";
        QTest::newRow("window a string") << documentWith("0/windows/0", "\"w\"")
                                         << "window 0: expected an object, found a string";
        QTest::newRow("isMinimized a string")
            << documentWith("0/windows/0/isMinimized", "\"false\"")
            << windowPath + "key \"isMinimized\": expected a boolean, found a string";
        QTest::newRow("desktop a string")
            << documentWith("0/windows/0/desktop", "\"2\"")
            << windowPath + "key \"desktop\": expected a signed 64-bit integer, found a string";
        QTest::newRow("isOtherSpace a number")
            << documentWith("0/windows/0/isOtherSpace", "1")
            << windowPath + "key \"isOtherSpace\": expected a boolean, found a number";
        // A number in quotes is not taken as a number.
        QTest::newRow("displayId a string")
            << documentWith("0/windows/0/displayId", "\"1\"")
            << "expected an unsigned 32-bit integer, found a string";
        QTest::newRow("displayIds element a string")
            << documentWith("0/monitorConfig/displayIds/1", "\"2\"")
            << "key \"displayIds\", display id 1: expected an unsigned 32-bit integer";
        // null may stand for an absent optional list but not for an element inside one.
        QTest::newRow("displayNames element null")
            << documentWith("0/monitorConfig/displayNames/0", "null")
            << "key \"displayNames\", display name 0: expected a string, found null";
        QTest::newRow("displayResolutions an object")
            << documentWith("0/monitorConfig/displayResolutions", "{}")
            << "key \"displayResolutions\": expected an array, found an object";
        QTest::newRow("excludedAppBundleIds a string")
            << documentWith("0/excludedAppBundleIds", "\"org.example.Mail\"")
            << "key \"excludedAppBundleIds\": expected an array, found a string";
        QTest::newRow("excluded id a number")
            << documentWith("0/excludedAppBundleIds/0", "3")
            << "key \"excludedAppBundleIds\", bundle id 0: expected a string, found a number";

        // Frames must be exactly [[x, y], [width, height]].
        const QString frameShape =
            windowPath + "key \"frame\": expected a rectangle [[x, y], [width, height]]";
        // Nine wrong shapes, from a flat list, short and long pairs, a string coordinate and a
        // null size to an object and plain text, all give the same message.
        for (const char* frame :
             {"[1, 2, 3, 4]", "[[1, 2], [3]]", "[[1, \"2\"], [3, 4]]", "[[1, 2], [3, 4], [5, 6]]",
              "[[1, 2, 3], [4, 5]]", "[]", "[[1, 2], null]", "{\"x\": 1}", "\"0 0 10 10\""})
            QTest::addRow("frame %s", frame)
                << documentWith("0/windows/0/frame", frame) << frameShape;

        // UUIDs: canonical 8-4-4-4-12 only.
        for (const char* id :
             {"\"not-a-uuid\"", "\"{5C7A7E2B-1F3D-4E9A-9B1C-2D3E4F5A6B7C}\"",
              "\"5C7A7E2B1F3D4E9A9B1C2D3E4F5A6B7C\"", "\"5C7A7E2B-1F3D-4E9A-9B1C-2D3E4F5A6B7G\"",
              "\"5C7A7E2B-1F3D-4E9A-9B1C-2D3E4F5A6B7C0\"",
              "\"5C7A7E2B-1F3D-4E9A-9B1C2-D3E4F5A6B7C\"", "\"\""})
            QTest::addRow("layout id %s", id)
                << documentWith("1/id", id) << "layout 1, key \"id\": \"";
        // Malformed UUID text is quoted in the message, as the id rows above expect; a number
        // instead of text gets a different message.
        QTest::newRow("window id malformed")
            << documentWith("0/windows/0/id", "\"0A1B2C3D-4E5F-6071-8293\"")
            << windowPath + "key \"id\": \"0A1B2C3D-4E5F-6071-8293\" is not a UUID";
        QTest::newRow("window id a number") << documentWith("0/windows/0/id", "12")
                                            << windowPath + "key \"id\": expected a UUID string";

        // Numbers that do not fit their field.
        QTest::newRow("windowIndex not whole")
            << documentWith("0/windows/0/windowIndex", "1.5")
            << windowPath + "key \"windowIndex\": 1.5 is not a whole number";
        QTest::newRow("resolution width not whole")
            << documentWith("0/monitorConfig/displayResolutions/0/width", "1920.5")
            << "resolution 0, key \"width\": 1920.5 is not a whole number";
        // 9223372036854775808 is 2^63, one past the signed 64-bit maximum; the message prints it
        // as the double 9.223372036854776e+18.
        QTest::newRow("zIndex beyond signed 64-bit")
            << documentWith("0/windows/0/zIndex", "9223372036854775808")
            << "key \"zIndex\": 9.223372036854776e+18 is out of range";
        // 1e300 is whole but beyond any integer field.
        QTest::newRow("displayCount 1e300") << documentWith("0/monitorConfig/displayCount", "1e300")
                                            << "key \"displayCount\": 1e+300 is out of range";
        QTest::newRow("displayId negative") << documentWith("0/windows/0/displayId", "-1")
                                            << windowPath + "key \"displayId\": -1 is negative";
        // 4294967296 is one past the unsigned 32-bit maximum; the message gives the allowed range.
        QTest::newRow("displayId 4294967296")
            << documentWith("0/windows/0/displayId", "4294967296")
            << windowPath + "key \"displayId\": 4294967296 is out of range, expected an unsigned "
                            "32-bit integer (0 to 4294967295)";
        QTest::newRow("displayIds element 4294967296")
            << documentWith("0/monitorConfig/displayIds/0", "4294967296")
            << "key \"displayIds\", display id 0: 4294967296 is out of range";
        // 65536 is one past the 16-bit key code maximum.
        QTest::newRow("hotkeyKeyCode 65536")
            << documentWith("0/hotkeyKeyCode", "65536")
            << "layout 0, key \"hotkeyKeyCode\": 65536 is out of range, expected an unsigned "
               "16-bit integer (0 to 65535)";
        QTest::newRow("hotkeyKeyCode negative")
            << documentWith("0/hotkeyKeyCode", "-1") << "key \"hotkeyKeyCode\": -1 is negative";
        QTest::newRow("hotkeyModifiers negative") << documentWith("0/hotkeyModifiers", "-131072")
                                                  << "key \"hotkeyModifiers\": -131072 is negative";
        QTest::newRow("hotkeyModifiers not whole") << documentWith("0/hotkeyModifiers", "0.5")
                                                   << "key \"hotkeyModifiers\": 0.5 is not a whole";
        // The modifiers are unsigned 64-bit, yet these two rows tell apart 2^63, which fits the
        // type but is refused as inexact, and 2^64, which is out of range.
        QTest::newRow("hotkeyModifiers beyond 2^63")
            << documentWith("0/hotkeyModifiers", "9223372036854775808")
            << "key \"hotkeyModifiers\": 9.223372036854776e+18 is too large to read exactly";
        QTest::newRow("hotkeyModifiers beyond 2^64")
            << documentWith("0/hotkeyModifiers", "18446744073709551616")
            << "key \"hotkeyModifiers\": 1.8446744073709552e+19 is out of range";
    }

    // Frames X cannot express make clients fail when applied, and names of megabytes slow every
    // listing: refused wherever a document comes from (import, D-Bus, the stored list).
    void frameAndNameFailures_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        // Messages here give the location and then quote the frame, so rows match the start up to
        // "[[".
        const QString frameAt =
            QStringLiteral("layout 0, key \"windows\", window 0, key \"frame\": ");
        // Origins must lie within -32768 to 32767 and sizes within 1 to 65535, as
        // framesAtTheEdgesOfXRead shows from the accepting side; 32768, -32769 and 65536 are each
        // one step past.
        const std::pair<const char*, const char*> frames[] = {
            {"beyond 16 bits", "[[40000, 40000], [70000, 70000]]"},
            {"5e9", "[[5e9, 0], [800, 600]]"},
            {"1e308", "[[0, 0], [1e308, 1e308]]"},
            {"32-bit minimum", "[[-2147483648, -2147483648], [800, 600]]"},
            {"32-bit maximum", "[[0, 0], [2147483647, 600]]"},
            {"x one past 16 bits", "[[32768, 0], [800, 600]]"},
            {"y one below 16 bits", "[[0, -32769], [800, 600]]"},
            {"width one past 16 bits", "[[0, 0], [65536, 600]]"},
            {"zero width", "[[0, 0], [0, 600]]"},
            {"negative height", "[[0, 0], [800, -600]]"},
            {"size below a pixel", "[[0, 0], [0.5, 600]]"},
        };
        for (const auto& [name, frame] : frames)
            QTest::newRow(name) << documentWith("0/windows/0/frame", frame)
                                << frameAt + QStringLiteral("[[");
        // 257 characters against the 256 that framesAtTheEdgesOfXRead reads.
        QTest::newRow("name of 257 characters")
            << documentWith("1/name", "\"" + QByteArray(257, 'n') + "\"")
            << QStringLiteral("layout 1, key \"name\": a name holds at most 256 characters");
    }
    void frameAndNameFailures() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const LayoutsDecoding d = decodeLayouts(json);
        // On failure the first 300 bytes of the document identify the row.
        QVERIFY2(!d.ok, json.left(300).constData());
        QVERIFY(d.layouts.empty());
        // startsWith, unlike contains in decodeFailures, also checks that the location opens the
        // message.
        QVERIFY2(d.error.startsWith(error), qPrintable(d.error));
    }

    void framesAtTheEdgesOfXRead() {
        // Both corners of the accepted range: smallest origin with largest size, and the reverse.
        for (const char* frame :
             {"[[-32768, 32767], [1, 65535]]", "[[32767, -32768], [65535, 1]]"}) {
            const LayoutsDecoding d = decodeLayouts(documentWith("0/windows/0/frame", frame));
            QVERIFY2(d.ok, qPrintable(d.error));
        }
        // Exactly 256 characters, the limit itself, reads.
        const LayoutsDecoding longName =
            decodeLayouts(documentWith("1/name", "\"" + QByteArray(256, 'n') + "\""));
        QVERIFY2(longName.ok, qPrintable(longName.error));
    }

    void decodeFailures() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const LayoutsDecoding d = decodeLayouts(json);
        QVERIFY2(!d.ok, json.left(300).constData());
        QVERIFY(d.layouts.empty());
        QVERIFY2(d.error.contains(error), qPrintable(d.error));
    }

    void wholeNumbersInAnySpellingRead_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<qint64>("expected");
        // Integer fields take any JSON spelling of a whole number: 3.0 gives 3, 2e3 gives 2000, -0
        // gives 0.
        QTest::newRow("fraction .0") << QByteArray("3.0") << qint64(3);
        QTest::newRow("exponent") << QByteArray("2e3") << qint64(2000);
        QTest::newRow("negative zero") << QByteArray("-0") << qint64(0);
        // 9007199254740993 is 2^53 + 1, which no double holds, so reading it exactly means the
        // digits are not taken through a double.
        QTest::newRow("beyond 2^53, plain digits")
            << QByteArray("9007199254740993") << qint64(9007199254740993LL);
        // Both ends of the signed 64-bit range read.
        QTest::newRow("signed 64-bit maximum")
            << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        QTest::newRow("signed 64-bit minimum")
            << QByteArray("-9223372036854775808") << std::numeric_limits<qint64>::min();
    }

    void wholeNumbersInAnySpellingRead() {
        QFETCH(QByteArray, raw);
        QFETCH(qint64, expected);
        // zIndex is a signed 64-bit field.
        const LayoutsDecoding d = decodeLayouts(documentWith("0/windows/0/zIndex", raw));
        QVERIFY2(d.ok, qPrintable(d.error));
        QCOMPARE(d.layouts[0].windows[0].zIndex, expected);
    }

    void roundTrips_data() {
        QTest::addColumn<Layout>("layout");
        QTest::newRow("no optional fields") << minimalLayout();

        Layout full = minimalLayout();
        // Needs escaping for quotes, the backslash and the newline, plus a four-byte UTF-8
        // character.
        full.name = QString::fromUtf8("Büro \xF0\x9F\x96\xA5 \"quoted\" \\ back\nslash");
        // The literal is split before "1" so the preceding hex escape does not swallow the digit.
        full.hotkey = QString::fromUtf8("\xE2\x8C\x98\xE2\x87\xA7"
                                        "1");
        // 1048576 | 131072 gives 1179648.
        full.hotkeyModifiers = 1048576 | 131072;
        // 65535, the 16-bit maximum.
        full.hotkeyKeyCode = 65535;
        full.monitorConfig.displayCount = 3;
        full.monitorConfig.displayIds = {0, 4294967295u};
        // A resolution of -1 by 0 survives the round trip; only whole-number form is required of
        // it.
        full.monitorConfig.displayResolutions = {{{1920, 1080}, {-1, 0}}};
        // An empty name inside the list must stay an empty string.
        full.monitorConfig.displayNames = QStringList{QStringLiteral("DELL U2720Q"), QString()};
        full.excludedAppBundleIds = QSet<QString>{QStringLiteral("a"), QStringLiteral("b")};
        full.excludedWindowIds = QSet<QUuid>{QUuid::createUuid(), QUuid::createUuid()};
        // Frames stay within what X can express (frameFailures has those beyond it).
        WindowInfo w = window(-1920.25, 0.1, 1 + 1.0 / 3.0, 65535);
        // An empty title is present and differs from an absent one; the frame's width 1 + 1/3 has
        // no short decimal form and its height 65535 is the largest size that reads.
        w.windowTitle = QString();
        w.isOtherSpace = false;
        w.displayId = 4294967295u;
        // Both ends of the signed 64-bit range.
        w.windowIndex = std::numeric_limits<qint64>::min();
        w.zIndex = std::numeric_limits<qint64>::max();
        w.isMinimized = true;
        full.windows.push_back(w);
        // The second window copies the first with a new id, so the two stay distinct.
        w.id = QUuid::createUuid();
        w.isOtherSpace = true;
        // Origin at the 16-bit corners; 1.0000000000000002 is the next double after 1 and must be
        // written with enough digits to come back unchanged.
        w.frame = QRectF(32767, -32768, 1.0000000000000002, 1.3000000000000003);
        full.windows.push_back(w);
        QTest::newRow("every optional field, extreme values") << full;

        // Present but empty differs from absent: each list must be written as [] and read back as
        // empty, not as missing.
        Layout emptySet = minimalLayout();
        emptySet.excludedAppBundleIds = QSet<QString>{};
        emptySet.excludedWindowIds = QSet<QUuid>{};
        emptySet.monitorConfig.displayResolutions = std::vector<DisplayResolution>{};
        emptySet.monitorConfig.displayNames = QStringList{};
        emptySet.windows.clear();
        QTest::newRow("present but empty lists") << emptySet;

        // Timestamps must come back bit for bit.
        for (double t :
             {0.1, 1.0 / 3.0, 786123456.789012345, 1e-300, -978307200.5, 1e300,
              std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
              9007199254740993.0, 4503599627370495.5, std::numeric_limits<double>::denorm_min()}) {
            Layout l = minimalLayout();
            l.createdAt = {t};
            // updatedAt is one double nearer zero than createdAt, so neighbours must stay apart;
            // the list holds the smallest normal and subnormal doubles, the largest double, 2^52 -
            // 0.5, and 9007199254740993.0, which the compiler rounds to 2^53.
            l.updatedAt = {std::nextafter(t, 0.0)};
            // %.17g prints enough digits to keep row names distinct.
            QTest::addRow("timestamp %.17g", t) << l;
        }
    }

    void roundTrips() {
        QFETCH(Layout, layout);
        // Two copies also check the separator between layouts in the list.
        const LayoutsEncoding e = encodeLayouts({layout, layout});
        QVERIFY2(e.ok, qPrintable(e.error));
        const LayoutsDecoding d = decodeLayouts(e.bytes);
        QVERIFY2(d.ok, qPrintable(d.error));
        QCOMPARE(d.layouts.size(), 2u);
        QVERIFY(d.layouts[0] == layout);
        // The bit comparison catches a difference the fuzzy QCOMPARE on doubles would let through.
        QCOMPARE(bits(d.layouts[0].createdAt.secondsSinceReference),
                 bits(layout.createdAt.secondsSinceReference));
        QCOMPARE(bits(d.layouts[0].updatedAt.secondsSinceReference),
                 bits(layout.updatedAt.secondsSinceReference));
        // Writing what was read gives the same bytes.
        QCOMPARE(encodeLayouts(d.layouts).bytes, e.bytes);
    }

    void textRoundTripsThroughEscapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        QString controls;
        // Every control character from U+0000 to U+001F, then DEL.
        for (char16_t c = 0; c < 0x20; ++c)
            controls += QChar(c);
        controls += QChar(0x7f);
        QTest::newRow("every control character") << controls << controls;
        const QString marks = QStringLiteral("\"quoted\" \\ / back\\slash\\");
        QTest::newRow("quotes and backslashes") << marks << marks;
        // A mix of multi-byte characters; the row name gives their UTF-8 lengths.
        const QString wide = QString::fromUtf8("\xC3\xA9 \xE2\x80\xA8 \xEF\xBB\xBF \xEF\xBF\xBF "
                                               "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF");
        QTest::newRow("two-, three- and four-byte UTF-8") << wide << wide;
        QTest::newRow("empty") << QString() << QString();
        // No UTF-8 form exists for half a surrogate pair; it is written as U+FFFD.
        QTest::newRow("lone high surrogate")
            << QString(QChar(0xd800)) + u'x' << QString(QChar(0xfffd)) + u'x';
        // Same rule for a low surrogate with no high one before it, here at the end of the text.
        QTest::newRow("lone low surrogate at the end")
            << u'x' + QString(QChar(0xdc00)) << u'x' + QString(QChar(0xfffd));
    }

    void textRoundTripsThroughEscapes() {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        Layout l = minimalLayout();
        l.name = text;
        // The same text goes into three string fields, each written and read on its own path.
        l.windows[0].windowTitle = text;
        l.monitorConfig.displayNames = QStringList{text};
        const LayoutsEncoding e = encodeLayouts({l});
        QVERIFY(e.ok);
        const LayoutsDecoding d = decodeLayouts(e.bytes);
        QVERIFY2(d.ok, qPrintable(d.error));
        QCOMPARE(d.layouts[0].name, readBack);
        QCOMPARE(*d.layouts[0].windows[0].windowTitle, readBack);
        QCOMPARE(d.layouts[0].monitorConfig.displayNames->at(0), readBack);
    }

    void emptyListRoundTrips() {
        const LayoutsEncoding e = encodeLayouts({});
        // An empty list writes as "[]" and reads back as an empty, successful list.
        QCOMPARE(e.bytes, QByteArray("[]"));
        const LayoutsDecoding d = decodeLayouts(e.bytes);
        QVERIFY(d.ok && d.layouts.empty());
    }

    void writesCompactUtf8WithUpperCaseIdsAndNoAbsentKeys() {
        Layout l = minimalLayout();
        l.name = QString::fromUtf8("Ärger");
        const LayoutsEncoding e = encodeLayouts({l});
        QVERIFY(e.ok);
        QVERIFY(e.bytes.contains("\"name\":\"\xC3\x84rger\""));
        // Compact output has no space at all; the name here has none either.
        QVERIFY(!e.bytes.contains(' ') && !e.bytes.contains('\n'));
        QVERIFY(!e.bytes.contains("null"));
        const QString id = l.id.toString(QUuid::WithoutBraces).toUpper();
        QVERIFY(e.bytes.contains(("\"" + id + "\"").toLatin1()));
        // The lower-case spelling must be absent, unless the id holds no letters, when both
        // spellings are the same.
        QVERIFY(!e.bytes.contains(l.id.toString(QUuid::WithoutBraces).toLatin1()) ||
                id == l.id.toString(QUuid::WithoutBraces));

        const QJsonArray doc = QJsonDocument::fromJson(e.bytes).array();
        const QJsonObject layout = doc.at(0).toObject();
        // Seven keys: id, name, icon, createdAt, updatedAt, monitorConfig and windows;
        // minimalLayout sets no optional field.
        QCOMPARE(keysOf(layout).size(), 7);
        for (const char* key :
             {"hotkey", "hotkeyModifiers", "hotkeyKeyCode", "excludedAppBundleIds"})
            QVERIFY2(!layout.contains(QLatin1StringView(key)), key);
        const QJsonObject window = layout.value("windows").toArray().at(0).toObject();
        QVERIFY(!window.contains("windowTitle") && !window.contains("isOtherSpace"));
        const QJsonObject config = layout.value("monitorConfig").toObject();
        QVERIFY(!config.contains("displayResolutions") && !config.contains("displayNames"));
    }

    void nullAndMissingOptionalsReadAsAbsent_data() {
        QTest::addColumn<QString>("path");
        // Each optional field that holds a value in the base document.
        for (const char* path :
             {"0/hotkey", "0/hotkeyModifiers", "0/hotkeyKeyCode", "0/excludedAppBundleIds",
              "0/windows/0/windowTitle", "0/windows/0/isOtherSpace",
              "0/monitorConfig/displayResolutions", "0/monitorConfig/displayNames"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void nullAndMissingOptionalsReadAsAbsent() {
        QFETCH(QString, path);
        // One copy with the value set to null, one without the key.
        const LayoutsDecoding withNull = decodeLayouts(documentWith(path, "null"));
        const LayoutsDecoding without = decodeLayouts(removed(path));
        QVERIFY2(withNull.ok, qPrintable(withNull.error));
        QVERIFY2(without.ok, qPrintable(without.error));
        QVERIFY(withNull.layouts == without.layouts);
        // Differing from the base shows the edit removed a field that was there.
        QVERIFY(withNull.layouts != decodeBase()); // the field really went away
        // Absent fields are left out, not written as null.
        QVERIFY(!encodeLayouts(withNull.layouts).bytes.contains("null"));
    }

    void lowerCaseIdsReadAndWriteUpperCase() {
        // One upper-case "C" is left in the second id, so mixed case is read as well.
        const QByteArray lower = QByteArray(baseDocument)
                                     .replace("5C7A7E2B-1F3D-4E9A-9B1C-2D3E4F5A6B7C",
                                              "5c7a7e2b-1f3d-4e9a-9b1c-2d3e4f5a6b7c")
                                     .replace("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
                                              "0a1b2C3d-4e5f-6071-8293-a4b5c6d7e8f9");
        const LayoutsDecoding d = decodeLayouts(lower);
        QVERIFY2(d.ok, qPrintable(d.error));
        QVERIFY(d.layouts == decodeBase());
        const QByteArray written = encodeLayouts(d.layouts).bytes;
        QVERIFY(written.contains("\"5C7A7E2B-1F3D-4E9A-9B1C-2D3E4F5A6B7C\""));
        QVERIFY(written.contains("\"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\""));
    }

    void unknownKeysAreIgnoredAtEveryLevel() {
        // A 900-deep nested array as the value of an unknown key.
        const QByteArray deep = QByteArray(900, '[') + QByteArray(900, ']');
        QByteArray all = QByteArray(baseDocument);
        // Unknown keys go into a window, the monitor configuration, a resolution and both layouts,
        // with nested, list and null values.
        all.replace("\"isOtherSpace\": true", "\"isOtherSpace\": true, \"z\": " + deep);
        all.replace("\"description\": \"A + B\"", "\"description\": \"A + B\", \"hz\": [60, 144]");
        all.replace("{\"width\": 1920, \"height\": 1080}",
                    "{\"width\": 1920, \"height\": 1080, \"scale\": 2}");
        all.replace("\"name\": \"Bare\"", "\"name\": \"Bare\", \"extra\": {\"a\": null}");
        all.replace("\"icon\": \"star\"", "\"icon\": \"star\", \"hotkeyLabel\": null");
        const LayoutsDecoding d = decodeLayouts(all);
        QVERIFY2(d.ok, qPrintable(d.error));
        // Equal to the base: unknown keys leave no trace.
        QVERIFY(d.layouts == decodeBase());
    }

    void excludedIdsReadAsASet() {
        // Repeated ids collapse into one set entry each.
        const LayoutsDecoding repeated =
            decodeLayouts(documentWith("0/excludedAppBundleIds", R"(["b", "a", "b", "a"])"));
        QVERIFY2(repeated.ok, qPrintable(repeated.error));
        QCOMPARE(*repeated.layouts[0].excludedAppBundleIds,
                 (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));

        const LayoutsDecoding empty = decodeLayouts(documentWith("0/excludedAppBundleIds", "[]"));
        QVERIFY2(empty.ok, qPrintable(empty.error));
        // An empty list stays present rather than reading as absent.
        QVERIFY(empty.layouts[0].excludedAppBundleIds.has_value());
        QVERIFY(empty.layouts[0].excludedAppBundleIds->isEmpty());
        // An empty exclusion leaves every window included.
        QCOMPARE(empty.layouts[0].includedWindows().size(), empty.layouts[0].windows.size());
    }

    // Layouts saved before single windows could be left out read as before; the new key holds
    // window ids and nothing else.
    void excludedWindowIds_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("excluded");
        // -1 marks an absent key; a null error column means the row must decode.
        QTest::newRow("absent: an older layout") << QByteArray(baseDocument) << QString() << -1;
        // documentWith adds the key to layout 0; three ids with one repeated give two entries.
        QTest::newRow("two ids, one repeated")
            << documentWith("0/excludedWindowIds", R"(["6A1D3A9E-5E7C-4B5E-9F1A-2C3D4E5F6A7B",)"
                                                   R"( "6A1D3A9E-5E7C-4B5E-9F1A-2C3D4E5F6A7B",)"
                                                   R"( "0F6B1D2E-0000-4000-8000-000000000001"])")
            << QString() << 2;
        // Rows with an error ignore the count.
        QTest::newRow("not an id")
            << documentWith("0/excludedWindowIds", R"(["Mail"])")
            << QStringLiteral("key \"excludedWindowIds\", window id 0: ") << 0;
        QTest::newRow("a string")
            << documentWith("0/excludedWindowIds", R"("6A1D3A9E-5E7C-4B5E-9F1A-2C3D4E5F6A7B")")
            << QStringLiteral("key \"excludedWindowIds\": expected an array, found a string") << 0;
    }
    void excludedWindowIds() {
        QFETCH(QByteArray, document);
        QFETCH(QString, error);
        QFETCH(int, excluded);
        const LayoutsDecoding d = decodeLayouts(document);
        // Rows with an expected error only check the failure.
        if (!error.isEmpty()) {
            QVERIFY(!d.ok);
            QVERIFY2(d.error.contains(error), qPrintable(d.error));
            return;
        }
        QVERIFY2(d.ok, qPrintable(d.error));
        const Layout& layout = d.layouts[0];
        QCOMPARE(layout.excludedWindowIds.has_value(), excluded >= 0);
        if (excluded >= 0)
            QCOMPARE(int(layout.excludedWindowIds->size()), excluded);
        // Written back, an older layout gains no key.
        const LayoutsEncoding written = encodeLayouts({layout});
        QVERIFY(written.ok);
        // The key is written back only when it was read.
        QCOMPARE(written.bytes.contains("excludedWindowIds"), excluded >= 0);
    }

    void encodingFailsOnNumbersJsonCannotHold_data() {
        // `field` picks which value the switch below breaks.
        QTest::addColumn<int>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("error");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // The broken layout is second in the list, so errors name layout 1.
        const QString frame = QStringLiteral("layout 1, key \"windows\", window 0, key \"frame\"");
        QTest::newRow("frame x NaN") << 0 << nan << frame;
        QTest::newRow("frame y infinite") << 1 << inf << frame;
        QTest::newRow("frame width -infinite") << 2 << -inf << frame;
        QTest::newRow("frame height NaN") << 3 << nan << frame;
        QTest::newRow("createdAt NaN") << 4 << nan << "layout 1, key \"createdAt\"";
        QTest::newRow("updatedAt infinite") << 5 << inf << "layout 1, key \"updatedAt\"";
    }

    void encodingFailsOnNumbersJsonCannotHold() {
        QFETCH(int, field);
        QFETCH(double, value);
        QFETCH(QString, error);
        Layout bad = minimalLayout();
        QRectF& f = bad.windows[0].frame;
        switch (field) {
        case 0:
            // moveLeft changes x and keeps the width; setWidth changes the width and keeps x.
            f.moveLeft(value);
            break;
        case 1:
            f.moveTop(value);
            break;
        case 2:
            f.setWidth(value);
            break;
        case 3:
            f.setHeight(value);
            break;
        case 4:
            bad.createdAt = {value};
            break;
        case 5:
            bad.updatedAt = {value};
            break;
        }
        // A valid layout comes first, so the whole encoding must fail, not just the broken entry.
        const LayoutsEncoding e = encodeLayouts({minimalLayout(), bad});
        QVERIFY(!e.ok);
        QVERIFY(e.bytes.isEmpty());
        QVERIFY2(e.error.startsWith(error), qPrintable(e.error));
        // Either wording is accepted.
        QVERIFY2(e.error.contains(QLatin1StringView("not finite")) ||
                     e.error.contains(QLatin1StringView("not a finite")),
                 qPrintable(e.error));
    }

    void encodingFailsOnModifiersItCannotWriteExactly() {
        Layout l = minimalLayout();
        // 2^63 fits quint64 but is refused, as 9223372036854775808 is when read; the signed 64-bit
        // maximum is written.
        l.hotkeyModifiers = quint64(1) << 63;
        const LayoutsEncoding e = encodeLayouts({l});
        QVERIFY(!e.ok && e.bytes.isEmpty());
        QVERIFY2(e.error.contains("hotkeyModifiers"), qPrintable(e.error));
        l.hotkeyModifiers = quint64(std::numeric_limits<qint64>::max());
        QVERIFY(encodeLayouts({l}).ok);
    }

    void hostileInputFailsCleanly_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        // Deep nesting, NUL bytes, runs of numbers and an unclosed string must end in an error,
        // not a crash.
        QTest::newRow("100000 open brackets") << QByteArray(100000, '[') << false;
        QTest::newRow("100000 nested arrays, closed")
            << QByteArray(100000, '[') + QByteArray(100000, ']') << false;
        QByteArray objects;
        for (int i = 0; i < 100000; ++i)
            objects += "{\"a\":";
        QTest::newRow("100000 nested objects") << objects << false;
        QTest::newRow("deep nesting inside a layout")
            << documentWith("0/windows/0/frame", QByteArray(5000, '[') + QByteArray(5000, ']'))
            << false;
        // The explicit length 5 keeps the NUL bytes in the array.
        QTest::newRow("NUL bytes") << QByteArray("[\0\0\0]", 5) << false;
        // A lone surrogate escape and an escaped NUL in a name are accepted, and what reads must
        // then encode again.
        QTest::newRow("lone surrogate escape in a name")
            << documentWith("1/name", "\"\\ud800\"") << true;
        QTest::newRow("NUL escape in a name") << documentWith("1/name", "\"a\\u0000b\"") << true;
        // 100000 numbers where layouts must be objects.
        QTest::newRow("100000 layouts that are numbers")
            << "[" + QByteArray("1,").repeated(99999) + "1]" << false;
        // An opening quote followed by 100000 backslashes: the string never ends.
        QTest::newRow("unbalanced quotes") << QByteArray("[\"") + QByteArray(100000, '\\') << false;
    }

    void hostileInputFailsCleanly() {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const LayoutsDecoding d = decodeLayouts(json);
        QCOMPARE(d.ok, decodes);
        // Either success, or an error text with no layouts.
        QVERIFY(d.ok || (!d.error.isEmpty() && d.layouts.empty()));
        if (d.ok)
            QVERIFY(encodeLayouts(d.layouts).ok);
    }

    // A large valid document decodes completely; cut short it fails cleanly; one beyond the
    // size limit (100 MB) is refused before it is parsed.
    void hugeDocuments() {
        Layout l = minimalLayout();
        // 20 windows per layout make each element a sizeable piece of JSON.
        for (int i = 0; i < 19; ++i)
            l.windows.push_back(window(i, i, 100, 100));
        const QByteArray one = encodeLayouts({l}).bytes;
        // Drops the enclosing brackets, leaving one layout object.
        const QByteArray element = one.mid(1, one.size() - 2);
        const auto documentOf = [&](qsizetype bytes) {
            // Each element takes its size plus a comma, and the +1 makes the document at least
            // `bytes` long: a 5000-byte element and 20,000,000 give 3999 + 1 = 4000 elements,
            // 20,004,001 bytes with commas and brackets.
            const qsizetype count = bytes / (element.size() + 1) + 1;
            QByteArray json;
            // Room for every element, its comma and both brackets, so appending does not
            // reallocate.
            json.reserve(count * (element.size() + 1) + 2);
            json += '[';
            for (qsizetype i = 0; i < count; ++i) {
                if (i)
                    json += ',';
                json += element;
            }
            json += ']';
            return std::pair(json, count);
        };

        const auto [large, count] = documentOf(20'000'000);
        const long before = peakResidentKiB();
        {
            // The decoded result exists only inside this block.
            const LayoutsDecoding d = decodeLayouts(large);
            QVERIFY2(d.ok, qPrintable(d.error));
            QCOMPARE(qsizetype(d.layouts.size()), count);
            // Every element is a copy of l, so the last one must equal it.
            QVERIFY(d.layouts.back() == l);
        }
        // Printed for information only; nothing is asserted on memory.
        qInfo("decoding %lld MB raised peak resident memory by %ld MiB",
              qlonglong(large.size() / 1'000'000), (peakResidentKiB() - before) / 1024);
        // Dropping the last 1000 bytes cuts into the final layout.
        const LayoutsDecoding truncated = decodeLayouts(QByteArrayView(large).chopped(1000));
        QVERIFY(!truncated.ok && truncated.layouts.empty());
        QVERIFY2(truncated.error.startsWith("not valid JSON"), qPrintable(truncated.error));

        const auto [huge, hugeCount] = documentOf(100'000'000);
        Q_UNUSED(hugeCount);
        // Beyond the size limit; the message shows it is refused for its size.
        const LayoutsDecoding refused = decodeLayouts(huge);
        QVERIFY(!refused.ok && refused.layouts.empty());
        QVERIFY2(refused.error.startsWith("document is too large"), qPrintable(refused.error));

        // Right at the limit the size alone does not refuse it.
        QByteArray atLimit = "[" + QByteArray(maxLayoutsDocumentBytes - 2, ' ') + "]";
        // Two brackets around maxLayoutsDocumentBytes - 2 spaces make exactly the limit: a valid
        // empty list.
        QVERIFY2(decodeLayouts(atLimit).ok, qPrintable(decodeLayouts(atLimit).error));
        // One more space puts it one byte over, and it is refused.
        atLimit.insert(1, ' ');
        QVERIFY(!decodeLayouts(atLimit).ok);
    }

    // Documents are read straight from their bytes when they are plainly well formed, and the
    // checked way otherwise. Whatever the direct reader takes, the checked reader reads to the
    // same records, written back to the same bytes; `direct` says whether it should take it.
    void directReadingAgreesWithTheCheckedReader_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("direct");
        const auto row = [](const char* name, const QByteArray& json, bool direct) {
            QTest::newRow(name) << json << direct;
        };
        // The base document, with its spaces and line breaks, reads directly.
        row("the base document", baseDocument, true);
        row("as written", encodeLayouts(decodeBase()).bytes, true);
        row("empty list", " [ ] ", true);
        // The configuration's keys in another order.
        row("keys in another order",
            documentWith("1/monitorConfig",
                         R"({"description": "X", "displayIds": [3], "displayCount": 1})"),
            true);
        // The raw text closes the icon string and adds two unknown keys holding nested values,
        // escapes and every JSON literal.
        row("unknown keys of every kind",
            documentWith("1/icon", "\"circle\", \"future\": {\"a\": [1, 2.5e3, null, true, "
                                   "false, {\"b\": \"\\\"\\u00e9\\n\"}]}, \"later\": []"),
            true);
        // documentWith returns compact text, so the key is matched without a space.
        row("nulls for absent values",
            documentWith("0/windows/0/windowTitle", "null")
                .replace("\"isOtherSpace\":true", "\"isOtherSpace\":null"),
            true);
        row("escapes",
            documentWith("1/name", "\"\\\"q\\\" \\\\ \\/ \\b\\f\\n\\r\\t \\u00e9\\u2014\""), true);
        row("UTF-8 of one to four bytes",
            documentWith("1/name", "\"A\xC3\x84\xE2\x80\x94\xF0\x9F\x98\x80\""), true);
        row("whole-number timestamp", documentWith("1/createdAt", "700000000"), true);
        // Timestamps are doubles, so a 21-digit whole number still reads directly.
        row("timestamp beyond 64 bits", documentWith("1/createdAt", "123456789012345678901"), true);
        row("timestamp with exponent", documentWith("1/createdAt", "7.86E+8"), true);
        // Rows marked false are left to the checked reader: negative zero, integers spelled 1.0 or
        // 1e1, repeated or escaped keys, surrogate pair and NUL escapes, byte order marks,
        // noncharacters, subnormal or underflowing timestamps, deep unknown values and text around
        // the list.
        row("negative zero with fraction", documentWith("0/windows/0/frame", "[[-0.0, 0], [1, 1]]"),
            false);
        row("lower-case id", documentWith("1/id", R"("abcdef01-2345-6789-abcd-ef0123456789")"),
            true);
        row("desktop below every desktop", documentWith("0/windows/0/desktop", "-5"), true);
        row("negative zero", documentWith("0/windows/0/frame", "[[-0, 0], [1, 1]]"), false);
        row("whole double for an integer", documentWith("0/windows/0/displayId", "1.0"), false);
        row("exponent for an integer", documentWith("0/windows/0/zIndex", "1e1"), false);
        // The raw text closes the icon string and gives "icon" a second time.
        row("key given twice", documentWith("1/icon", R"("circle", "icon": "square")"), false);
        row("escaped key", documentWith("1/icon", "\"circle\", \"n\\u0061me\": \"Other\""), false);
        row("surrogate pair escape", documentWith("1/name", "\"\\ud83d\\ude00\""), false);
        row("NUL escape", documentWith("1/name", "\"a\\u0000b\""), false);
        row("byte order mark", documentWith("1/name", "\"\xEF\xBB\xBFName\""), false);
        row("escaped byte order mark", documentWith("1/name", "\"\\ufeffName\""), false);
        row("noncharacter", documentWith("1/name", "\"\xEF\xBF\xBE\""), false);
        row("subnormal timestamp", documentWith("1/createdAt", "5e-324"), false);
        row("timestamp that underflows", documentWith("1/createdAt", "1e-400"), false);
        // 300 levels are declined directly, though unknownKeysAreIgnoredAtEveryLevel reads 900
        // levels through decodeLayouts.
        row("deep unknown value",
            documentWith("1/icon",
                         "\"circle\", \"deep\": " + QByteArray(300, '[') + QByteArray(300, ']')),
            false);
        row("text after the list", QByteArray(baseDocument) + " x", false);
        row("byte order mark before the list", "\xEF\xBB\xBF" + QByteArray(baseDocument), false);
    }
    void directReadingAgreesWithTheCheckedReader() {
        QFETCH(QByteArray, json);
        QFETCH(bool, direct);
        // No value means the direct reader declined, not that the document is invalid.
        const std::optional<std::vector<Layout>> read = readLayoutsDirectly(json);
        QCOMPARE(read.has_value(), direct);
        const LayoutsDecoding checked = decodeLayoutsChecked(json);
        const LayoutsDecoding decoded = decodeLayouts(json);
        // decodeLayouts must match the checked reader in result and message, whichever way it
        // reads.
        QCOMPARE(decoded.ok, checked.ok);
        QCOMPARE(decoded.error, checked.error);
        if (!read)
            return;
        QVERIFY2(checked.ok, qPrintable(checked.error));
        // What the direct reader takes, the checked reader must also accept, with the same records
        // and the same bytes when written.
        QVERIFY(*read == checked.layouts);
        QCOMPARE(encodeLayouts(*read).bytes, encodeLayouts(checked.layouts).bytes);
    }

    // The same over many damaged copies of documents: a byte changed, dropped or doubled.
    void damagedDocumentsReadAlikeBothWays() {
        // The indented base document and its compact encoding.
        const QByteArray sources[] = {baseDocument, encodeLayouts(decodeBase()).bytes};
        // Bytes that alter JSON structure or numbers, plus bytes that are not valid UTF-8 on their
        // own.
        const char replacements[] = {'"', '\\', '[', ']', '{', '}', ',',    ':',    '-',
                                     '.', 'e',  '0', '9', 'n', ' ', '\x80', '\xC3', '\xFF'};
        // A fixed seed makes every run try the same damaged documents, so a failure reproduces.
        QRandomGenerator random(20261216);
        int readDirectly = 0;
        for (int i = 0; i < 20000; ++i) {
            // Even runs damage the first source, odd runs the second.
            QByteArray json = sources[i % 2];
            const qsizetype at = random.bounded(json.size());
            // Three kinds of damage with equal chance: replace, drop or double one byte.
            switch (random.bounded(3)) {
            case 0:
                json[at] = replacements[random.bounded(int(sizeof replacements))];
                break;
            case 1:
                json.remove(at, 1);
                break;
            default:
                // json[at] is read before the insert, so that byte ends up twice.
                json.insert(at, json[at]);
                break;
            }
            const std::optional<std::vector<Layout>> read = readLayoutsDirectly(json);
            // Only documents the direct reader accepts are compared.
            if (!read)
                continue;
            ++readDirectly;
            const LayoutsDecoding checked = decodeLayoutsChecked(json);
            QVERIFY2(checked.ok, json.constData());
            QVERIFY2(*read == checked.layouts, json.constData());
            QVERIFY2(encodeLayouts(*read).bytes == encodeLayouts(checked.layouts).bytes,
                     json.constData());
        }
        // At least one damaged document was read directly, so the comparison above ran.
        QVERIFY(readDirectly > 0);
    }
};

// Runs every slot without a GUI application; the .moc include compiles the meta-object code of
// this file's class.
QTEST_GUILESS_MAIN(LayoutJsonTest)
#include "LayoutJsonTest.moc"
