#include "app/commands/DaemonCommand.h"

#include "app/Daemon.h"
#include "app/DaemonService.h"
#include "app/DaemonTriggers.h"
#include "app/ResidentLock.h"
#include "app/TerminationSignals.h"
#include "platform/dbus/DbusNotifier.h"
#include "platform/x11/X11AppLauncher.h"
#include "platform/x11/X11DisplayEvents.h"
#include "platform/x11/X11Platform.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace tavorin {

QCoro::Task<int> runDaemonCommand(CommandContext& context) {
    CommandArguments args(
        context,
        QStringLiteral("Run Tavorin's resident part in the foreground, without an interface: "
                       "it recognises display profiles, applies their layouts, runs hotkeys and "
                       "schedules, and owns the stores. Log lines go to standard error. SIGTERM "
                       "or SIGINT stores everything and ends it."));
    if (const auto exit = args.parse(0, 0))
        co_return *exit;
    LogSink::instance().setEchoToStandardError(true);

    TerminationSignals termination;
    if (!termination.isInstalled())
        co_return context.fail(QStringLiteral("cannot watch for termination signals"));

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return context.fail(QStringLiteral("no session bus to serve the command line on - ") +
                               bus.lastError().message());
    if (bus.interface()->isServiceRegistered(daemonServiceName).value())
        co_return context.fail(QStringLiteral("a Tavorin daemon is already running for this "
                                              "user (it owns %1 on the session bus)")
                                   .arg(daemonServiceName));

    QString error;
    const std::unique_ptr<X11Platform> x11 = makeX11Platform(&error);
    if (!x11)
        co_return context.fail(QStringLiteral("cannot open the display - ") + error);

    X11AppLauncher launcher;
    x11->setLauncher(&launcher);
    Preferences preferences(Preferences::defaultFilePath());
    preferences.setLockWaitMs(0); // never stall the event loop; saves retry later
    X11DisplayEvents displayEvents(x11->connection());
    DbusNotifier notifier(bus);
    Daemon daemon(Daemon::Services{x11->platform(), &displayEvents, &notifier, &preferences,
                                   &SystemClock::instance()});
    DaemonTriggers triggers(daemon, &x11->hotkeys(), preferences);
    triggers.attach();

    DaemonService service(daemon);
    for (const auto& [path, object] : {std::pair<QString, QObject*>{daemonObjectPath, &service},
                                       {triggersObjectPath, &triggers}}) {
        if (!bus.registerObject(path, object, QDBusConnection::ExportAllSlots))
            co_return context.fail(
                QStringLiteral("cannot serve %1 on the session bus - ").arg(path) +
                bus.lastError().message());
    }
    // One owner of the stores per user, whatever its bus; held until the process ends.
    ResidentLock residentLock;
    if (const QString refusal = residentLock.claim(ResidentLock::sessionBusAddress());
        !refusal.isEmpty())
        co_return context.fail(refusal);
    if (!bus.registerService(daemonServiceName)) {
        bus.unregisterObject(daemonObjectPath);
        bus.unregisterObject(triggersObjectPath);
        co_return context.fail(QStringLiteral("a Tavorin daemon is already running for this "
                                              "user (it owns %1 on the session bus)")
                                   .arg(daemonServiceName));
    }
    // Calls are served from the event loop, so none can arrive before the stores exist.
    daemon.start();

    co_await qCoro(&termination, &TerminationSignals::received);
    // Saved while the name is still held: a command started meanwhile waits for this process
    // instead of writing the files itself and being overwritten by this save. No call is
    // served from here on, as the event loop does not run again before the process ends.
    daemon.saveForTermination();
    bus.unregisterService(daemonServiceName);
    bus.unregisterObject(daemonObjectPath);
    bus.unregisterObject(triggersObjectPath);
    co_return kExitSuccess;
}

} // namespace tavorin
