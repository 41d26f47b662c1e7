/*
 * Watches the file's folder rather than the file, because writers rename a new file over it. Each
 * folder change restarts a 100 ms single-shot timer, and only its timeout emits changed.
 */
#include "store/PreferencesWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace tavorin {

PreferencesWatcher::PreferencesWatcher(const QString& filePath, QObject* parent)
    : QObject(parent), filePath_(filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    QDir().mkpath(folder);
    watcher_.addPath(folder);
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
    connect(&settle_, &QTimer::timeout, this, &PreferencesWatcher::changed);
}

} // namespace tavorin
