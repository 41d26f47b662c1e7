/*
 * Keeps a bus call pending while a failed save is retried. On success it answers with the caller's
 * reply; once the bound passes it takes the change back and sends an error.
 */
#include "app/resident/StoreRetry.h"

#include "app/resident/DaemonService.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include <chrono>

namespace tavorin {

namespace {

// The parameters are taken by value so the coroutine frame owns them after storeOrTakeBack
// returns. The sleep comes first because the save has just failed, giving about 100 tries of 50 ms
// within 5000 ms.
QCoro::Task<> storeThenAnswer(StoreRetry retry, QDBusConnection bus,
                              std::function<QDBusMessage()> answer, QDBusMessage call,
                              std::function<void()> takeBack) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < StoreRetry::boundMs) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(StoreRetry::intervalMs));
        if (retry.save()) {
            bus.send(answer());
            co_return;
        }
    }
    const QString problem = retry.problem();
    takeBack();
    bus.send(call.createErrorReply(daemonErrorFailed, retry.failure + problem));
}

} // namespace

void storeOrTakeBack(const QDBusContext& call, bool waitsForLock, StoreRetry retry,
                     std::function<QDBusMessage()> answer, std::function<void()> takeBack) {
    // A call that did not come over the bus gets no reply, only the take-back.
    if (!call.calledFromDBus() || !waitsForLock) {
        const QString problem = retry.problem();
        takeBack();
        if (call.calledFromDBus())
            call.sendErrorReply(daemonErrorFailed, retry.failure + problem);
        return;
    }
    call.setDelayedReply(true);
    storeThenAnswer(std::move(retry), call.connection(), std::move(answer), call.message(),
                    std::move(takeBack));
}

} // namespace tavorin
