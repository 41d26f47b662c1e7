// A stored document that could not be read is the user's data all the same: before its owner
// may ever store a new list over it, a copy goes into the folder of the preferences file.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavorin {

struct UnreadableCopy {
    QString path;             // where the copy is, or would have been
    bool alreadyKept = false; // an earlier start kept this very value
    QString error;            // why it could not be written; empty on success

    bool ok() const { return error.isEmpty(); }
};

// Writes `bytes` to `<directory>/<stem>-unreadable-<time>.json` (owner-only), unless a file of
// that pattern already holds exactly these bytes: every start meets the same value again.
UnreadableCopy keepUnreadableCopy(const QString& directory, const QString& stem,
                                  const QByteArray& bytes);

class Preferences;

// The same beside `prefs`'s file, logging the outcome as "<owner>: Kept a copy of the unreadable
// <what> at <path>" (nothing when an earlier start kept it). Returns the copy's path, or empty.
QString keepUnreadableCopy(const Preferences& prefs, const QString& stem, const QByteArray& bytes,
                           const QString& owner, const QString& what);

} // namespace tavorin
