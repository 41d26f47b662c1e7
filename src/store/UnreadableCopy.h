// A stored document that could not be read is kept as a file beside the preferences file
// (<name>-unreadable-<time>.json, owner-only), so that no later save can lose it. Each
// distinct content is kept once, however often it is met.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavorin {

class Preferences;

// `owner` and `what` name the log lines: "<owner>: Kept a copy of the unreadable <what> at
// <path>". Returns the copy's path, or empty when it could not be written.
QString keepUnreadableCopy(const Preferences& prefs, const QString& name, const QByteArray& bytes,
                           const QString& owner, const QString& what);

} // namespace tavorin
