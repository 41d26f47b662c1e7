#include "app/commands/QuitCommand.h"

#include "app/resident/ResidentLock.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <signal.h>

namespace tavorin {

namespace {

// How long the running Tavorin may take to store everything and let go of its lock.
constexpr std::chrono::milliseconds quitTimeout{10000};
constexpr std::chrono::milliseconds lockPollInterval{50};

// Whether the process still runs: a zombie has ended, though its parent has not reaped it.
bool processRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the command name, which is in parentheses and may hold any byte.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

} // namespace

QCoro::Task<int> runQuitCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(0, 0))
        co_return *exit;
    // The lock is held exactly while its owner runs, so the pid it names is a live process.
    const std::optional<ResidentOwner> owner = ResidentLock::currentOwner();
    if (!owner)
        co_return context.fail(QStringLiteral("Tavorin is not running"));
    if (owner->pid <= 0)
        co_return context.fail(QStringLiteral("cannot tell which process runs Tavorin"));
    if (::kill(static_cast<pid_t>(owner->pid), SIGTERM) != 0)
        co_return context.fail(QStringLiteral("cannot end process %1 - %2")
                                   .arg(owner->pid)
                                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    QElapsedTimer waited;
    waited.start();
    // The lock goes as the resident lets go of its stores; the process ends a moment later,
    // and whoever quits it may start another at once.
    while (ResidentLock::currentOwner() || processRuns(owner->pid)) {
        if (waited.elapsed() > quitTimeout.count())
            co_return context.fail(
                QStringLiteral("process %1 did not end within %2 seconds")
                    .arg(owner->pid)
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(quitTimeout).count()));
        co_await QCoro::sleepFor(lockPollInterval);
    }
    co_return kExitSuccess;
}

} // namespace tavorin
