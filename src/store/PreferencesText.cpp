/*
 * Reads the preferences text key by key with JsonScanner. Each value is first tried as a
 * one-member {"text": ...} document, whose UTF-8 string is kept as bytes beside the object; any
 * other value goes to Qt's reader. Any doubt makes the whole reading none.
 */
#include "store/PreferencesText.h"

#include "model/JsonScanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tavorin {

namespace {

// A stored document, {"text": "..."}: its long string is read here.
bool readDocumentValue(JsonScanner& in, QJsonValue& value, QByteArray& utf8) {
    int members = 0;
    const bool read = in.objectOf([&](std::string_view key) {
        // Only a lone "text" member passes: a second member makes the count 2, and any other key
        // fails the lambda.
        return ++members == 1 && key == "text" && in.utf8String(utf8);
    });
    if (!read || members != 1)
        return false;
    value = QJsonObject{{QStringLiteral("text"), QString::fromUtf8(utf8)}};
    return true;
}

// Any other value is small: Qt's reader reads its text.
bool readOtherValue(JsonScanner& in, QJsonValue& value) {
    const char* start = in.position();
    if (!in.skipValue())
        return false;
    QByteArray wrapped;
    wrapped.reserve(in.position() - start + 2);
    // Qt's reader takes a whole document, so the single value is parsed as a one-element array and
    // taken back out with at(0).
    wrapped.append('[').append(start, in.position() - start).append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    value = document.array().at(0);
    return true;
}

} // namespace

std::optional<PreferencesTextReading> readPreferencesText(QByteArrayView text) {
    JsonScanner in(text);
    PreferencesTextReading reading;
    QJsonObject& object = reading.object;
    const bool read = in.objectOf([&](std::string_view key) {
        const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
        // Which of two values Qt's reader keeps is its own affair.
        if (object.contains(name))
            return false;
        QJsonValue value;
        QByteArray document;
        in.skipSpace();
        const char* start = in.position();
        if (readDocumentValue(in, value, document)) {
            reading.documents.insert(name, document);
        } else {
            // A value that was not a lone-text document is scanned again from its first character.
            in.rewind(start);
            if (!readOtherValue(in, value))
                return false;
        }
        object.insert(name, value);
        return true;
    });
    // Text left after the closing brace also makes the reading none.
    if (!read || !in.atEnd())
        return std::nullopt;
    return reading;
}

} // namespace tavorin
