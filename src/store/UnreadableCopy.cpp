#include "store/UnreadableCopy.h"

#include "store/Preferences.h"
#include "support/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tavorin {

QString keepUnreadableCopy(const Preferences& prefs, const QString& name, const QByteArray& bytes,
                           const QString& owner, const QString& what) {
    const QDir dir(prefs.directory());
    // Every start meets the same value again; one copy of it is enough.
    for (const QString& entry :
         dir.entryList({name + QStringLiteral("-unreadable-*.json")}, QDir::Files)) {
        QFile existing(dir.filePath(entry));
        if (existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) &&
            existing.readAll() == bytes)
            return existing.fileName();
    }
    const QString path = dir.filePath(name + QStringLiteral("-unreadable-%1.json")
                                                 .arg(QDateTime::currentDateTime().toString(
                                                     QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        file.write(bytes) == bytes.size() && file.commit()) {
        logLine(owner + QStringLiteral(": Kept a copy of the unreadable ") + what +
                QStringLiteral(" at ") + path);
        return path;
    }
    logLine(owner + QStringLiteral(": Could not keep a copy of the unreadable ") + what +
            QStringLiteral(" at ") + path + QStringLiteral(" - ") + file.errorString());
    return QString();
}

} // namespace tavorin
