#include "store/UnreadableCopy.h"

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

} // namespace tavorin
