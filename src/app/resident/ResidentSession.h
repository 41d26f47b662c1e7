// One resident Tavorin for this user: the desktop, the stores, the engine, the display
// profiles, the triggers and the session-bus service, wired once. `tavorin daemon` runs it
// alone; the tray application runs it with the interface on top.
#pragma once

#include "app/resident/ResidentLock.h"
#include "platform/DesktopSession.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace tavorin {

class Daemon;
class DaemonService;
class DaemonTriggers;
class DbusNotifier;
class RunNotifications;
class Preferences;
class SessionWakeWatch;
class DesktopAppLauncher;

class ResidentSession {
public:
    explicit ResidentSession(QDBusConnection bus);
    ~ResidentSession();
    ResidentSession(const ResidentSession&) = delete;
    ResidentSession& operator=(const ResidentSession&) = delete;

    // Takes the opened desktop, builds the managers and serves them on the bus, `extraObjects`
    // (path, object) included. Claiming the bus name comes last: it is what keeps a second
    // resident Tavorin of this user from starting. An empty result means it is ready.
    QString open(OpenedDesktop desktop,
                 const std::vector<std::pair<QString, QObject*>>& extraObjects = {});
    // The start-up sequence with its delayed steps.
    void start();
    // Stores everything directly, then gives up the bus name and the objects. The saves come
    // first: a command started meanwhile waits for this process instead of writing the files
    // itself and being overwritten.
    void saveAndClose();

    Daemon& daemon() { return *daemon_; }
    DaemonTriggers& triggers() { return *triggers_; }
    DaemonService& service() { return *service_; }
    Preferences& preferences() { return *preferences_; }
    DesktopSession& desktop() { return *desktop_; }
    // Exists once started.
    RunNotifications& runNotifications() { return *runNotifications_; }

    // Whether a resident Tavorin of this user owns the bus name.
    static bool isRunning(QDBusConnection bus);

private:
    QDBusConnection bus_;
    std::unique_ptr<DesktopSession> desktop_;
    std::unique_ptr<DesktopAppLauncher> launcher_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<DbusNotifier> notifier_;
    std::unique_ptr<Daemon> daemon_;
    std::unique_ptr<DaemonTriggers> triggers_;
    std::unique_ptr<DaemonService> service_;
    std::unique_ptr<RunNotifications> runNotifications_;
    std::unique_ptr<SessionWakeWatch> wakeWatch_;
    // One owner of the stores per user, whatever its bus; held until the session ends.
    ResidentLock residentLock_;
    std::vector<QString> objectPaths_;
    bool ownsName_ = false;
};

// The reason a resident Tavorin cannot start because another one owns the name.
QString alreadyRunningMessage();

} // namespace tavorin
