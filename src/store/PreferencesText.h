// Reads the text of the preferences file into its object of values without Qt's JSON reader
// where it can: that reader builds a string with escapes a character at a time, and the
// stored layouts are one such string of megabytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tavorin {

struct PreferencesTextReading {
    QJsonObject object;
    // The UTF-8 bytes of each stored document ({"text": ...}) by key, as read: whoever decodes
    // a document needs these, and converting its string back to them costs as much again.
    QHash<QString, QByteArray> documents;
};

// The file's object, or none when the text is anything but plainly well formed (a syntax
// error, a key given twice, anything Qt's reader may treat its own way): the caller then
// reads it with Qt's reader, which decides and explains.
std::optional<PreferencesTextReading> readPreferencesText(QByteArrayView text);

} // namespace tavorin
