/*
 * Builds and owns one resident daemon on a given session-bus connection. open() refuses when the
 * bus is missing or the name is already owned. It then creates the desktop-backed services, the
 * daemon and its triggers, exports them with the caller's extra objects, takes the per-user lock
 * and finally the bus name. Any failure after the exports undoes them through saveAndClose().
 * start() must follow an open() that returned an empty string; saveAndClose() may be called again,
 * and after its first call it finds nothing left to undo.
 */
#include "app/resident/ResidentSession.h"

#include "app/resident/Daemon.h"
#include "app/resident/DaemonService.h"
#include "app/resident/DaemonTriggers.h"
#include "app/resident/RunNotifications.h"
#include "app/resident/WakeUps.h"
#include "displays/DisplayProfileManager.h"
#include "platform/DesktopSession.h"
#include "platform/dbus/BusFlowControl.h"
#include "platform/dbus/DbusNotifier.h"
#include "platform/dbus/SessionWakeWatch.h"
#include "platform/xdg/DesktopAppLauncher.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Clock.h"

#include <QDBusConnectionInterface>

namespace tavorin {

// The service name is inserted so the message tells which bus name is held.
QString alreadyRunningMessage() {
    return QStringLiteral("Tavorin is already running for this user (it owns %1 on the "
                          "session bus)")
        .arg(daemonServiceName);
}

ResidentSession::ResidentSession(QDBusConnection bus) : bus_(std::move(bus)) {}

// Closing is needed only if open() got as far as exporting an object or owning the name; an open()
// that failed before exporting left nothing behind.
ResidentSession::~ResidentSession() {
    if (ownsName_ || !objectPaths_.empty())
        saveAndClose();
    // The triggers and the service reach into the daemon; the daemon into the platform.
    runNotifications_.reset();
    service_.reset();
    triggers_.reset();
    daemon_.reset();
}

// interface() may be absent even on a connected bus, so it is checked first; a failed name query
// yields false through QDBusReply's default value.
bool ResidentSession::isRunning(QDBusConnection bus) {
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(daemonServiceName).value();
}

QString ResidentSession::open(OpenedDesktop desktop,
                              const std::vector<std::pair<QString, QObject*>>& extraObjects) {
    if (!bus_.isConnected())
        return QStringLiteral("no session bus to serve the command line on - ") +
               bus_.lastError().message();
    // This early check avoids building the desktop and stores for nothing; owning the name at the
    // end is what still decides.
    if (isRunning(bus_))
        return alreadyRunningMessage();
    // Whatever a caller sends, the connection goes on reading: replies, later calls and the
    // release of the name at the end all depend on it.
    keepReadingEveryMessage(bus_);

    if (!desktop.session)
        return QStringLiteral("cannot open the desktop - ") + desktop.error;
    desktop_ = std::move(desktop.session);
    launcher_ = std::make_unique<DesktopAppLauncher>();
    preferences_ = std::make_unique<Preferences>(Preferences::defaultFilePath());
    preferences_->setLockWaitMs(0); // never stall the event loop; saves retry later
    notifier_ = std::make_unique<DbusNotifier>(bus_);
    daemon_ = std::make_unique<Daemon>(
        Daemon::Services{desktop_->platform(launcher_.get()), &desktop_->displayEvents(),
                         notifier_.get(), preferences_.get(), &SystemClock::instance()});
    triggers_ = std::make_unique<DaemonTriggers>(*daemon_, &desktop_->hotkeys(), *preferences_);
    triggers_->attach();
    // Combinations stored while the desktop was gone are taken once it is back.
    QObject::connect(desktop_.get(), &DesktopSession::reconnected, daemon_.get(), [this] {
        if (daemon_->hooks().registerHotkeys)
            daemon_->hooks().registerHotkeys();
    });
    service_ = std::make_unique<DaemonService>(*daemon_);
    service_->setDisplayCheck([this] { return desktop_->available(); });

    // The service and triggers are exported first, then the caller's objects in the order given; a
    // path already taken makes registerObject fail, which unregisters everything exported so far
    // and returns the reason.
    std::vector<std::pair<QString, QObject*>> objects{{daemonObjectPath, service_.get()},
                                                      {triggersObjectPath, triggers_.get()}};
    objects.insert(objects.end(), extraObjects.begin(), extraObjects.end());
    for (const auto& [path, object] : objects) {
        if (!bus_.registerObject(path, object, QDBusConnection::ExportAllSlots)) {
            const QString message =
                QStringLiteral("cannot serve %1 on the session bus - ").arg(path) +
                bus_.lastError().message();
            saveAndClose();
            return message;
        }
        // Recorded only after success, so saveAndClose() unregisters exactly the paths this
        // session holds.
        objectPaths_.push_back(path);
    }
    // The lock is claimed with the session bus address after the exports but before the name; on a
    // refusal the objects are unregistered, and since ownsName_ is still false nothing is saved.
    if (const QString refusal = residentLock_.claim(ResidentLock::sessionBusAddress());
        !refusal.isEmpty()) {
        saveAndClose();
        return refusal;
    }
    // Any failure to own the name is reported with the already-running message.
    if (!bus_.registerService(daemonServiceName)) {
        saveAndClose();
        return alreadyRunningMessage();
    }
    ownsName_ = true;
    return {};
}

// Requires a successful open(): daemon_, notifier_ and preferences_ are dereferenced without
// checks.
void ResidentSession::start() {
    // Calls are served from the event loop, so none can arrive before the stores exist.
    daemon_->start();
    runNotifications_ = std::make_unique<RunNotifications>(daemon_->engine(), *notifier_, [this] {
        // Absent (or anything but a switch) keeps the default: on.
        return preferences_->storedJson(prefkeys::notifyAfterRuns) != QByteArray("false");
    });
    runNotifications_->setReportedElsewhere(
        [this](const QUuid& layoutId) { return daemon_->displays().reportsRunOf(layoutId); });
    // Wake and unlock events come from the system bus, not from the session bus this session
    // serves on.
    wakeWatch_ = std::make_unique<SessionWakeWatch>(QDBusConnection::systemBus());
    followWakeUps(*wakeWatch_, daemon_->displays());
}

// Saving for termination happens only while the name is owned, so an open() that failed part way
// never writes the stores.
void ResidentSession::saveAndClose() {
    if (ownsName_ && daemon_)
        daemon_->saveForTermination();
    if (ownsName_)
        bus_.unregisterService(daemonServiceName);
    // Cleared unconditionally so a second call, for example from the destructor after an explicit
    // close, neither saves nor unregisters again.
    ownsName_ = false;
    for (const QString& path : objectPaths_)
        bus_.unregisterObject(path);
    objectPaths_.clear();
}

} // namespace tavorin
