#include "app/commands/DaemonCommand.h"

#include "app/resident/ResidentSession.h"
#include "app/resident/TerminationSignals.h"
#include "platform/OpenDesktop.h"
#include "support/Log.h"

#include <QCoroSignal>
#include <QDBusConnection>

namespace tavorin {

QCoro::Task<int> runDaemonCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(0, 0))
        co_return *exit;
    LogSink::instance().setEchoToStandardError(true);

    TerminationSignals termination;
    if (!termination.isInstalled())
        co_return context.fail(QStringLiteral("cannot watch for termination signals"));

    ResidentSession session(QDBusConnection::sessionBus());
    if (const QString error = session.open(co_await openDesktopSession()); !error.isEmpty())
        co_return context.fail(error);
    session.start();

    co_await qCoro(&termination, &TerminationSignals::received);
    // No call is served from here on, as the event loop does not run again before the
    // process ends.
    session.saveAndClose();
    co_return kExitSuccess;
}

} // namespace tavorin
