/*
 * Answers a bus call once a pending change is stored. storeThenReply wraps a ready reply into an
 * answer function and hands off to storeThenAnswer. That function waits one interval, then tries
 * the save, and repeats until the bound runs out. With a 5000 ms bound and 50 ms intervals, that
 * makes at most about 100 attempts. On success it sends the answer; otherwise it withdraws the
 * change when it can and sends an error reply.
 */
#include "app/StoreRetry.h"

#include "app/DaemonService.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include <chrono>

namespace tavorin {

QCoro::Task<> storeThenReply(StoreRetry retry, QDBusConnection bus, QDBusMessage reply,
                             QDBusMessage call, std::function<void()> withdraw) {
    return storeThenAnswer(
        std::move(retry), std::move(bus), [reply] { return reply; }, std::move(call),
        std::move(withdraw));
}

QCoro::Task<> storeThenAnswer(StoreRetry retry, QDBusConnection bus,
                              std::function<QDBusMessage()> answer, QDBusMessage call,
                              std::function<void()> withdraw) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < StoreRetry::boundMs) {
        // The first save attempt comes one interval after the call, not at once.
        co_await QCoro::sleepFor(std::chrono::milliseconds(StoreRetry::intervalMs));
        if (retry.save()) {
            bus.send(answer());
            co_return;
        }
    }
    const QString problem = retry.problem();
    if (withdraw)
        withdraw();
    bus.send(call.createErrorReply(daemonErrorFailed, retry.failure + problem));
}

} // namespace tavorin
