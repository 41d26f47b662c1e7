// Strict reading of the stored JSON documents: every value is checked for its type and range,
// and a failure names where in the document it happened ("layout 3, key "windows", window 0,
// key "frame": expected ...").
//
// Numbers: QJsonDocument keeps a number written in plain digits that fits a signed 64-bit
// integer as that exact integer, and every other number as the nearest double (a whole double
// within the signed 64-bit range is then kept as an integer too). So integer fields read exactly
// up to 9223372036854775807; a number written with a fraction or exponent beyond 2^53 reads as
// its nearest double. Values above the signed 64-bit range only exist as doubles and cannot be
// read exactly, so unsigned 64-bit fields reject them rather than store a rounded value.
#pragma once

#include "support/Timestamp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tavorin {

// The first failure of one read; later failures are ignored, as they are usually its echoes.
class JsonFailure {
public:
    bool failed() const { return failed_; }
    const QString& description() const { return description_; }
    void set(QString description);

private:
    bool failed_ = false;
    QString description_;
};

// Parses a whole document. On a syntax error returns nothing and sets `failure`.
std::optional<QJsonValue> parseJsonDocument(QByteArrayView json, JsonFailure& failure);

// One value inside a document together with the path that leads to it. Readers of nested
// values refer to their parent for the path, so a child must not outlive its parent.
//
// Once the read has failed every accessor returns a default value and forEach stops, so record
// readers can run straight through and check failed() at the end.
class JsonReader {
public:
    // A reader over the top of a document.
    JsonReader(const QJsonValue& value, JsonFailure& failure, QString rootName = {});

    bool failed() const { return failure_->failed(); }
    const QJsonValue& value() const { return value_; }
    // Missing key or null: how an optional field says it is absent.
    bool isAbsent() const { return value_.isUndefined() || value_.isNull(); }

    // The value under `key` of this object (undefined when this is no object or lacks the key).
    JsonReader at(QLatin1StringView key) const;

    // This value converted to T, or a failure naming the path. Supported: QString, bool, double
    // (any number), Timestamp, qint64, qint32, quint16, quint32, quint64, QUuid (canonical
    // 36-character form, either case), QRectF ([[x, y], [width, height]]).
    template <typename T> std::optional<T> read() const;

    // A field that must be present and not null.
    template <typename T> T required(QLatin1StringView key) const {
        return at(key).template read<T>().value_or(T{});
    }
    // A field that may be missing or null.
    template <typename T> std::optional<T> optional(QLatin1StringView key) const {
        const JsonReader field = at(key);
        if (field.isAbsent())
            return std::nullopt;
        return field.template read<T>();
    }

    // A nested object or array under `key`; a wrong type fails the read.
    JsonReader requiredObject(QLatin1StringView key) const;
    JsonReader requiredArray(QLatin1StringView key) const;
    std::optional<JsonReader> optionalArray(QLatin1StringView key) const;

    // Checks that this value is an object (or an array) and fails the read otherwise.
    bool expectObject() const;
    bool expectArray() const;

    // Calls visit(JsonReader element) for each element of this array, naming each in paths as
    // "<noun> <index>"; stops at the first failure. Fails when this is not an array.
    template <typename Visit> void forEach(const char* noun, Visit&& visit) const {
        if (!expectArray())
            return;
        const QJsonArray array = value_.toArray();
        for (qsizetype i = 0; i < array.size() && !failed(); ++i)
            visit(JsonReader(this, noun, i, array.at(i)));
    }

    // How many elements this array has (0 when it is no array). Reserve from it only up to a
    // bound: a hostile document can hold millions of tiny elements.
    qsizetype arraySize() const { return value_.isArray() ? value_.toArray().size() : 0; }

    // Reads every element of this array as T.
    template <typename T> std::vector<T> list(const char* noun) const {
        std::vector<T> items;
        forEach(noun, [&](const JsonReader& element) {
            if (auto item = element.template read<T>())
                items.push_back(std::move(*item));
        });
        return items;
    }

    // Fails the read with `problem` at this value's path; for checks beyond type and range.
    void fail(const QString& problem) const;

    // Where this value sits, e.g. `layout 3, key "windows", window 0`.
    QString path() const;

private:
    JsonReader(const JsonReader* parent, QLatin1StringView key, QJsonValue value);
    JsonReader(const JsonReader* parent, const char* noun, qsizetype index, QJsonValue value);

    void failType(const char* expected) const;
    std::optional<qint64> readInteger(qint64 min, qint64 max, const char* typeName) const;

    QJsonValue value_;
    QJsonObject object_; // value_ as an object, if it is one: each at() would convert again
    JsonFailure* failure_;
    const JsonReader* parent_ = nullptr;
    QString rootName_;
    // One step of the path: a key, or an element index with its noun.
    QLatin1StringView key_;
    const char* noun_ = nullptr;
    qsizetype index_ = -1;
};

template <> std::optional<QString> JsonReader::read<QString>() const;
template <> std::optional<bool> JsonReader::read<bool>() const;
template <> std::optional<double> JsonReader::read<double>() const;
template <> std::optional<Timestamp> JsonReader::read<Timestamp>() const;
template <> std::optional<qint64> JsonReader::read<qint64>() const;
template <> std::optional<qint32> JsonReader::read<qint32>() const;
template <> std::optional<quint16> JsonReader::read<quint16>() const;
template <> std::optional<quint32> JsonReader::read<quint32>() const;
template <> std::optional<quint64> JsonReader::read<quint64>() const;
template <> std::optional<QUuid> JsonReader::read<QUuid>() const;
template <> std::optional<QRectF> JsonReader::read<QRectF>() const;

// How a JSON value's type is named in failure descriptions ("a string", "null", ...).
QString jsonTypeName(const QJsonValue& value);

} // namespace tavorin
