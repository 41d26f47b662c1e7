/*
 * Resolves the XDG data and cache folders from a given process environment and splits a
 * data-folder search list. A variable counts only when it holds an absolute path; otherwise the
 * folder is built under HOME, or under Qt's home path when HOME is empty.
 */
#include "platform/xdg/XdgFolders.h"

#include <QDir>

namespace tavorin {

namespace {

QString folderOrDefault(const QProcessEnvironment& environment, const QString& variable,
                        const QString& underHome) {
    const QString folder = environment.value(variable);
    // A relative value is ignored, so XDG_CACHE_HOME=cache with HOME=/home/u gives /home/u/.cache.
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder))
        return folder;
    QString home = environment.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = QDir::homePath();
    return home + underHome;
}

} // namespace

QString xdgDataHome(const QProcessEnvironment& environment) {
    return folderOrDefault(environment, QStringLiteral("XDG_DATA_HOME"),
                           QStringLiteral("/.local/share"));
}

QStringList xdgDataDirs(const QString& dataDirs) {
    // SkipEmptyParts drops the gaps in "::/opt/share:", which gives just /opt/share; a value of
    // only colons counts as unset.
    const QStringList dirs = dataDirs.split(u':', Qt::SkipEmptyParts);
    return dirs.isEmpty()
               ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}
               : dirs;
}

QString xdgCacheHome(const QProcessEnvironment& environment) {
    return folderOrDefault(environment, QStringLiteral("XDG_CACHE_HOME"),
                           QStringLiteral("/.cache"));
}

} // namespace tavorin
