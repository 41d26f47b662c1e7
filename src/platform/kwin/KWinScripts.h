// Loading and unloading scripts in KWin over D-Bus. Script files are written to a private
// folder of this process (mode 0700), never to a shared, guessable name.
#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <QTemporaryDir>

namespace tavorin {

class KWinScripts {
public:
    explicit KWinScripts(QDBusConnection bus);

    // Loads `text` under `pluginName` and starts it. False, with the reason in `error`, when
    // KWin refuses the script or cannot be reached.
    QCoro::Task<bool> loadAndRun(const QString& text, const QString& pluginName, QString* error);
    QCoro::Task<> unload(const QString& pluginName);

private:
    QCoro::Task<bool> run(int scriptId);

    QDBusConnection bus_;
    QTemporaryDir folder_;
};

} // namespace tavorin
