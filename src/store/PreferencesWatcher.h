// Tells the resident process when another process has replaced the preferences file, so it
// can read the lists again instead of showing (and acting on) what it read at start-up.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace tavorin {

class PreferencesWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int settleMs = 100;

    // Watches the folder of `filePath`: writers replace the file by renaming over it.
    explicit PreferencesWatcher(const QString& filePath, QObject* parent = nullptr);

Q_SIGNALS:
    // The file changed; a burst of changes gives one signal.
    void changed();

private:
    QString filePath_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

} // namespace tavorin
