/*
 * Reads JSON with checked types and a path-labelled error. parseJsonDocument turns bytes into a
 * root array or object. JsonReader wraps one value, a pointer to a shared JsonFailure and a
 * pointer to the reader it came from. at, requiredObject and requiredArray make child readers, and
 * the read<T> specialisations check type and range. Only the first failure is kept; after it reads
 * return nullopt and children get an undefined value. Callers can therefore read straight through
 * and test the failure once at the end.
 */
#include "model/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace tavorin {

namespace {

constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

// Accepts ASCII hexadecimal digits in either case; other Unicode digits are refused.
bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// QUuid::fromString also takes braces and other spellings; stored documents use exactly
// 8-4-4-4-12 hexadecimal digits.
bool isCanonicalUuidText(QStringView text) {
    // 36 characters is 32 hexadecimal digits plus four hyphens.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The hyphens sit after digit groups of 8, 4, 4 and 4, at offsets 8, 13, 18 and 23.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != u'-' : !isHexDigit(text[i]))
            return false;
    }
    return true;
}

// Shortest text that reads back as `d`; large magnitudes in exponent form, since the digits
// after the 17th would only be made up.
QString numberText(double d) {
    // Below 1e16 fixed notation is used, so 1.5 prints as "1.5"; at or above it the shortest
    // exponent form is used.
    const char format = std::abs(d) < 1e16 ? 'f' : 'e';
    return QString::number(d, format, QLocale::FloatingPointShortest);
}

} // namespace

void JsonFailure::set(QString description) {
    // Later failures are ignored, so the message always names the earliest problem found in
    // reading order.
    if (failed_)
        return;
    failed_ = true;
    description_ = std::move(description);
}

std::optional<QJsonValue> parseJsonDocument(QByteArrayView json, JsonFailure& failure) {
    QJsonParseError error;
    // The parser copies what it keeps, so the caller's bytes need not be copied first.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &error);
    if (error.error != QJsonParseError::NoError) {
        failure.set(QStringLiteral("not valid JSON: %1 at offset %2")
                        .arg(error.errorString())
                        .arg(error.offset));
        return std::nullopt;
    }
    // Only an array or an object is returned as the root value.
    if (document.isArray())
        return QJsonValue(document.array());
    if (document.isObject())
        return QJsonValue(document.object());
    // Reached when parsing reported no error but the document holds neither an array nor an
    // object.
    failure.set(QStringLiteral("not valid JSON: empty document"));
    return std::nullopt;
}

QString jsonTypeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    // Undefined is what at() gives for a missing key, hence "nothing".
    return QStringLiteral("nothing");
}

// object_ caches the value as an object once; for any other value it is empty, and the object
// lookups in at() are guarded by isObject.
JsonReader::JsonReader(const QJsonValue& value, JsonFailure& failure, QString rootName)
    : value_(value), object_(value_.toObject()), failure_(&failure),
      rootName_(std::move(rootName)) {}

// The child keeps a raw pointer to its parent, which path() follows, so a parent reader must
// outlive every reader made from it.
JsonReader::JsonReader(const JsonReader* parent, QLatin1StringView key, QJsonValue value)
    : value_(std::move(value)), object_(value_.toObject()), failure_(parent->failure_),
      parent_(parent), key_(key) {}

JsonReader::JsonReader(const JsonReader* parent, const char* noun, qsizetype index,
                       QJsonValue value)
    : value_(std::move(value)), object_(value_.toObject()), failure_(parent->failure_),
      parent_(parent), noun_(noun), index_(index) {}

JsonReader JsonReader::at(QLatin1StringView key) const {
    // After a failure, or under a value that is not an object, the child gets an undefined value,
    // so any further read through it fails quietly instead of reading stale data.
    if (failed() || !value_.isObject())
        return JsonReader(this, key, QJsonValue(QJsonValue::Undefined));
    return JsonReader(this, key, object_.value(key));
}

QString JsonReader::path() const {
    QStringList steps;
    // Walking from this reader up to the root and prepending gives, for a child at "name" of a
    // reader made with noun "profile" and index 2, the path 'profile 2, key "name"'.
    for (const JsonReader* r = this; r; r = r->parent_) {
        if (r->noun_)
            steps.prepend(QStringLiteral("%1 %2").arg(QLatin1StringView(r->noun_)).arg(r->index_));
        else if (r->parent_)
            steps.prepend(QStringLiteral("key \"%1\"").arg(r->key_));
        else if (!r->rootName_.isEmpty())
            steps.prepend(r->rootName_);
    }
    return steps.isEmpty() ? QStringLiteral("top level") : steps.join(QStringLiteral(", "));
}

void JsonReader::fail(const QString& problem) const {
    // The failed() test spares building a path and message that JsonFailure::set would discard.
    if (!failed())
        failure_->set(path() + QStringLiteral(": ") + problem);
}

void JsonReader::failType(const char* expected) const {
    // An undefined value means the key was absent, so it is reported as missing rather than as a
    // wrong type; {"width": "wide"} read as qint64 instead gives 'expected a signed 64-bit
    // integer, found a string'.
    if (value_.isUndefined())
        fail(QStringLiteral("required key is missing"));
    else
        fail(QStringLiteral("expected %1, found %2")
                 .arg(QLatin1StringView(expected), jsonTypeName(value_)));
}

bool JsonReader::expectObject() const {
    if (failed())
        return false;
    if (!value_.isObject()) {
        failType("an object");
        return false;
    }
    return true;
}

bool JsonReader::expectArray() const {
    if (failed())
        return false;
    if (!value_.isArray()) {
        failType("an array");
        return false;
    }
    return true;
}

JsonReader JsonReader::requiredObject(QLatin1StringView key) const {
    JsonReader field = at(key);
    // expectObject's result is dropped because the failure is recorded in the shared JsonFailure;
    // the returned reader stays usable and its reads simply fail.
    field.expectObject();
    return field;
}

JsonReader JsonReader::requiredArray(QLatin1StringView key) const {
    JsonReader field = at(key);
    field.expectArray();
    return field;
}

std::optional<JsonReader> JsonReader::optionalArray(QLatin1StringView key) const {
    JsonReader field = at(key);
    // A key for which isAbsent holds gives nullopt without recording a failure, while a present
    // value that is not an array records one.
    if (field.isAbsent() || !field.expectArray())
        return std::nullopt;
    return field;
}

std::optional<qint64> JsonReader::readInteger(qint64 min, qint64 max, const char* typeName) const {
    if (failed())
        return std::nullopt;
    if (!value_.isDouble()) {
        failType(typeName);
        return std::nullopt;
    }
    // toInteger gives its default for anything that is not a whole number within the signed
    // 64-bit range; two different defaults tell that case apart from a stored 0 or 1.
    const qint64 n = value_.toInteger(0);
    // For example 1.5 gives 0 with the first default and 1 with the second, so it lands here and
    // is reported as not a whole number.
    if (n == 0 && value_.toInteger(1) == 1) {
        const double d = value_.toDouble();
        if (d != std::trunc(d))
            fail(QStringLiteral("%1 is not a whole number, expected %2")
                     .arg(numberText(d), QLatin1StringView(typeName)));
        else if (max == int64Max && min == 0 && d > 0 && d < 18446744073709551616.0)
            fail(QStringLiteral("%1 is too large to read exactly, expected %2 up to %3")
                     .arg(numberText(d), QLatin1StringView(typeName))
                     .arg(int64Max));
        else
            fail(QStringLiteral("%1 is out of range, expected %2")
                     .arg(numberText(d), QLatin1StringView(typeName)));
        return std::nullopt;
    }
    // Unsigned reads report negatives before the range test, so -1 read as quint16 gives "-1 is
    // negative" rather than a range message.
    if (n < 0 && min == 0) {
        fail(QStringLiteral("%1 is negative, expected %2").arg(n).arg(QLatin1StringView(typeName)));
        return std::nullopt;
    }
    // For example 70000 read as quint16 is refused here with the range 0 to 65535.
    if (n < min || n > max) {
        fail(QStringLiteral("%1 is out of range, expected %2 (%3 to %4)")
                 .arg(n)
                 .arg(QLatin1StringView(typeName))
                 .arg(min)
                 .arg(max));
        return std::nullopt;
    }
    return n;
}

template <> std::optional<QString> JsonReader::read<QString>() const {
    if (failed())
        return std::nullopt;
    if (!value_.isString()) {
        failType("a string");
        return std::nullopt;
    }
    return value_.toString();
}

template <> std::optional<bool> JsonReader::read<bool>() const {
    if (failed())
        return std::nullopt;
    if (!value_.isBool()) {
        failType("a boolean");
        return std::nullopt;
    }
    return value_.toBool();
}

template <> std::optional<double> JsonReader::read<double>() const {
    if (failed())
        return std::nullopt;
    if (!value_.isDouble()) {
        failType("a number");
        return std::nullopt;
    }
    return value_.toDouble();
}

template <> std::optional<Timestamp> JsonReader::read<Timestamp>() const {
    if (failed())
        return std::nullopt;
    if (!value_.isDouble()) {
        failType("a timestamp (a number)");
        return std::nullopt;
    }
    // Any number is accepted as a timestamp; no range is checked here.
    return Timestamp{value_.toDouble()};
}

template <> std::optional<qint64> JsonReader::read<qint64>() const {
    return readInteger(int64Min, int64Max, "a signed 64-bit integer");
}

template <> std::optional<qint32> JsonReader::read<qint32>() const {
    const auto n = readInteger(std::numeric_limits<qint32>::min(),
                               std::numeric_limits<qint32>::max(), "a signed 32-bit integer");
    // The cast cannot change the value because readInteger has already bounded it to the qint32
    // range; the same holds for the unsigned reads below.
    return n ? std::optional<qint32>(static_cast<qint32>(*n)) : std::nullopt;
}

template <> std::optional<quint16> JsonReader::read<quint16>() const {
    const auto n =
        readInteger(0, std::numeric_limits<quint16>::max(), "an unsigned 16-bit integer");
    return n ? std::optional<quint16>(static_cast<quint16>(*n)) : std::nullopt;
}

template <> std::optional<quint32> JsonReader::read<quint32>() const {
    const auto n =
        readInteger(0, std::numeric_limits<quint32>::max(), "an unsigned 32-bit integer");
    return n ? std::optional<quint32>(static_cast<quint32>(*n)) : std::nullopt;
}

template <> std::optional<quint64> JsonReader::read<quint64>() const {
    // The upper bound is int64Max, not the quint64 maximum, because readInteger works through
    // qint64.
    const auto n = readInteger(0, int64Max, "an unsigned 64-bit integer");
    return n ? std::optional<quint64>(static_cast<quint64>(*n)) : std::nullopt;
}

template <> std::optional<QUuid> JsonReader::read<QUuid>() const {
    if (failed())
        return std::nullopt;
    if (!value_.isString()) {
        failType("a UUID string");
        return std::nullopt;
    }
    const QString text = value_.toString();
    if (!isCanonicalUuidText(text)) {
        // The quoted text is cut to 64 characters so a long string cannot swell the message.
        fail(QStringLiteral("\"%1\" is not a UUID (expected 8-4-4-4-12 hexadecimal digits)")
                 .arg(text.left(64)));
        return std::nullopt;
    }
    // Only the canonical 8-4-4-4-12 form reaches fromString, so the braced spellings it would also
    // take are refused earlier.
    return QUuid::fromString(text);
}

template <> std::optional<QRectF> JsonReader::read<QRectF>() const {
    if (failed())
        return std::nullopt;
    const auto pairAt = [](const QJsonArray& outer, qsizetype i) -> std::optional<QPointF> {
        const QJsonValue v = outer.at(i);
        if (!v.isArray())
            return std::nullopt;
        const QJsonArray pair = v.toArray();
        // Each inner pair must hold exactly two numbers; a third element or a string makes the
        // whole rectangle fail.
        if (pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
            return std::nullopt;
        return QPointF(pair.at(0).toDouble(), pair.at(1).toDouble());
    };
    if (value_.isArray()) {
        const QJsonArray outer = value_.toArray();
        if (outer.size() == 2) {
            const auto origin = pairAt(outer, 0);
            const auto size = pairAt(outer, 1);
            if (origin && size)
                return QRectF(origin->x(), origin->y(), size->x(), size->y());
        }
        // An array of the wrong shape gets this specific message, while a value that is not an
        // array at all goes through failType.
        fail(QStringLiteral("expected a rectangle [[x, y], [width, height]] of numbers"));
        return std::nullopt;
    }
    failType("a rectangle [[x, y], [width, height]]");
    return std::nullopt;
}

} // namespace tavorin
