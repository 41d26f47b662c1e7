/*
 * Retries a coroutine start, pausing between attempts, until one succeeds or the attempts run out;
 * zero attempts give false.
 */
#include "platform/StartAttempts.h"

#include <QCoroTimer>
#include <QPointer>

namespace tavorin {

QCoro::Task<std::optional<bool>> startWithAttempts(QObject* owner, int attempts,
                                                   std::chrono::milliseconds pause,
                                                   std::function<QCoro::Task<bool>(QString*)> start,
                                                   QString* error) {
    QPointer<QObject> self(owner);
    bool started = false;
    for (int attempt = 0; attempt < attempts && !started; ++attempt) {
        if (attempt > 0)
            co_await QCoro::sleepFor(pause);
        // The owner may be destroyed while suspended, so it is checked after each wait.
        if (!self)
            co_return std::nullopt;
        started = co_await start(error);
        if (!self)
            co_return std::nullopt;
    }
    co_return started;
}

} // namespace tavorin
