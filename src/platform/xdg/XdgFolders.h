// The XDG base folders, as the base directory specification defines them: a variable that is
// unset, empty or not an absolute path means the specification's default.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tavorin {

// $XDG_DATA_HOME, or ~/.local/share.
QString xdgDataHome(const QProcessEnvironment& environment);

// The folders `dataDirs` ($XDG_DATA_DIRS) lists, or /usr/local/share and /usr/share.
QStringList xdgDataDirs(const QString& dataDirs);

// $XDG_CACHE_HOME, or ~/.cache.
QString xdgCacheHome(const QProcessEnvironment& environment);

} // namespace tavorin
