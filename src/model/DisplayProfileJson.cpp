/*
 * Converts the saved display profile list to and from JSON. Decoding parses the bytes, then reads
 * each array element as a profile through JsonReader children that share one JsonFailure. After
 * the first problem every further read yields defaults. The result is then checked once, so any
 * failure discards the whole list. Encoding writes one object per profile and stops at the first
 * profile with a non-finite timestamp.
 */
#include "model/DisplayProfileJson.h"

#include "model/FieldRules.h"
#include "model/JsonReader.h"
#include "model/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tavorin {

namespace {

using namespace Qt::StringLiterals;

DisplayInfo readDisplay(const JsonReader& r) {
    DisplayInfo d;
    // When the value is not an object the failure is already recorded, and the default returned
    // here is thrown away by decodeDisplayProfiles.
    if (!r.expectObject())
        return d;
    // Reading through quint32 makes a negative id or one past the 32-bit range fail the whole
    // document.
    d.displayId = r.required<quint32>("displayId"_L1);
    d.width = r.required<qint64>("width"_L1);
    d.height = r.required<qint64>("height"_L1);
    d.localizedName = r.required<QString>("localizedName"_L1);
    d.originX = r.required<qint64>("originX"_L1);
    d.originY = r.required<qint64>("originY"_L1);
    d.isBuiltIn = r.required<bool>("isBuiltIn"_L1);
    return d;
}

DisplayFingerprint readFingerprint(const JsonReader& r) {
    DisplayFingerprint f;
    if (!r.expectObject())
        return f;
    f.displayCount = r.required<qint64>("displayCount"_L1);
    r.requiredArray("displays"_L1).forEach("display", [&](const JsonReader& element) {
        f.displays.push_back(readDisplay(element));
    });
    return f;
}

DisplayProfile readProfile(const JsonReader& r) {
    DisplayProfile p;
    if (!r.expectObject())
        return p;
    p.id = r.required<QUuid>("id"_L1);
    p.name = r.required<QString>("name"_L1);
    // The reader takes any string; this applies the shared length rule so an over-long stored name
    // is refused at the path of key "name". The failed() test keeps an earlier problem from being
    // replaced.
    if (const auto problem = nameLengthProblem(p.name); problem && !r.failed())
        r.at("name"_L1).fail(*problem);
    // If "fingerprint" is missing or not an object, requiredObject has recorded why and
    // readFingerprint returns an empty fingerprint at once.
    p.fingerprint = readFingerprint(r.requiredObject("fingerprint"_L1));
    p.defaultLayoutId = r.optional<QUuid>("defaultLayoutId"_L1);
    p.isAutoApplyEnabled = r.required<bool>("isAutoApplyEnabled"_L1);
    p.createdAt = r.required<Timestamp>("createdAt"_L1);
    p.lastSeenAt = r.required<Timestamp>("lastSeenAt"_L1);
    return p;
}

QJsonObject displayJson(const DisplayInfo& d) {
    // The id is written as a plain number and comes back through the quint32 range check in
    // readDisplay.
    return QJsonObject{
        {"displayId"_L1, static_cast<qint64>(d.displayId)},
        {"width"_L1, d.width},
        {"height"_L1, d.height},
        {"localizedName"_L1, d.localizedName},
        {"originX"_L1, d.originX},
        {"originY"_L1, d.originY},
        {"isBuiltIn"_L1, d.isBuiltIn},
    };
}

QJsonObject profileJson(const DisplayProfile& p) {
    QJsonArray displays;
    for (const DisplayInfo& d : p.fingerprint.displays)
        displays.append(displayJson(d));
    QJsonObject object{
        {"id"_L1, uuidJson(p.id)},
        {"name"_L1, p.name},
        {"fingerprint"_L1,
         QJsonObject{{"displayCount"_L1, p.fingerprint.displayCount}, {"displays"_L1, displays}}},
        {"isAutoApplyEnabled"_L1, p.isAutoApplyEnabled},
        {"createdAt"_L1, p.createdAt.secondsSinceReference},
        {"lastSeenAt"_L1, p.lastSeenAt.secondsSinceReference},
    };
    // An absent default layout leaves the key out rather than writing null, which the decoder
    // reads back as no layout.
    if (p.defaultLayoutId)
        object.insert("defaultLayoutId"_L1, uuidJson(*p.defaultLayoutId));
    return object;
}

} // namespace

DisplayProfilesDecoding decodeDisplayProfiles(QByteArrayView json) {
    DisplayProfilesDecoding result;
    JsonFailure failure;
    const std::optional<QJsonValue> document = parseJsonDocument(json, failure);
    if (document) {
        const JsonReader root(*document, failure);
        root.forEach("profile", [&](const JsonReader& element) {
            result.profiles.push_back(readProfile(element));
        });
    }
    // The failure may come from the parser or from any profile, so profiles read before the bad
    // one are cleared as well.
    if (failure.failed()) {
        result.profiles.clear();
        result.error = failure.description();
        return result;
    }
    // An empty array decodes successfully to an empty list.
    result.ok = true;
    return result;
}

DisplayProfilesEncoding encodeDisplayProfiles(const std::vector<DisplayProfile>& profiles) {
    DisplayProfilesEncoding result;
    QJsonArray array;
    for (const DisplayProfile& p : profiles) {
        // The check runs before anything is appended, and the early return leaves bytes empty, so
        // none of the earlier valid profiles are written either.
        if (!std::isfinite(p.createdAt.secondsSinceReference) ||
            !std::isfinite(p.lastSeenAt.secondsSinceReference)) {
            result.error =
                QStringLiteral("profile '%1' has a timestamp that is not a finite number")
                    .arg(p.name);
            return result;
        }
        array.append(profileJson(p));
    }
    result.bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    result.ok = true;
    return result;
}

} // namespace tavorin
