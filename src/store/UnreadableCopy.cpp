#include "store/UnreadableCopy.h"

#include "store/Preferences.h"
#include "support/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tavorin {

UnreadableCopy keepUnreadableCopy(const QString& directory, const QString& stem,
                                  const QByteArray& bytes) {
    UnreadableCopy result;
    const QDir dir(directory);
    for (const QString& name :
         dir.entryList({stem + QStringLiteral("-unreadable-*.json")}, QDir::Files)) {
        QFile existing(dir.filePath(name));
        if (existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) &&
            existing.readAll() == bytes) {
            result.path = existing.fileName();
            result.alreadyKept = true;
            return result;
        }
    }
    result.path = dir.filePath(QStringLiteral("%1-unreadable-%2.json")
                                   .arg(stem, QDateTime::currentDateTime().toString(
                                                  QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    QSaveFile file(result.path);
    if (file.open(QIODevice::WriteOnly) &&
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        file.write(bytes) == bytes.size() && file.commit())
        return result;
    result.error = file.errorString();
    if (result.error.isEmpty())
        result.error = QStringLiteral("could not write the file");
    return result;
}

QString keepUnreadableCopy(const Preferences& prefs, const QString& stem, const QByteArray& bytes,
                           const QString& owner, const QString& what) {
    const UnreadableCopy copy = keepUnreadableCopy(prefs.directory(), stem, bytes);
    if (!copy.ok()) {
        logLine(QStringLiteral("%1: Could not keep a copy of the unreadable %2 at %3 - %4")
                    .arg(owner, what, copy.path, copy.error));
        return {};
    }
    if (!copy.alreadyKept)
        logLine(QStringLiteral("%1: Kept a copy of the unreadable %2 at %3")
                    .arg(owner, what, copy.path));
    return copy.path;
}

} // namespace tavorin
