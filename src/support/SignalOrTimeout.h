// Suspends a coroutine until a signal fires or a time passes, whichever comes first. QCoro
// 0.8's own signal wait with a timeout can run its queued handler after the wait is over
// (a use after free when the signal fires twice in one event-loop pass), hence this one.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

namespace tavorin {

template <typename Sender, typename Signal> class SignalOrTimeout {
public:
    SignalOrTimeout(Sender* sender, Signal signal, std::chrono::milliseconds timeout)
        : sender_(sender), signal_(signal), timeout_(timeout) {}

    bool await_ready() const noexcept { return !sender_; }

    void await_suspend(std::coroutine_handle<> handle) {
        // Whichever comes first ends both, then resumes from the event loop, outside the
        // emitter's call stack.
        auto state = std::make_shared<State>();
        QObject* context = sender_;
        auto finish = [state, handle, context] {
            if (state->done)
                return;
            state->done = true;
            QObject::disconnect(state->connection);
            state->timer.stop();
            QMetaObject::invokeMethod(
                context, [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        state->connection =
            QObject::connect(sender_, signal_, context, [finish](auto&&...) { finish(); });
        state->timer.setSingleShot(true);
        QObject::connect(&state->timer, &QTimer::timeout, context, finish);
        state->timer.start(timeout_);
        state_ = state;
    }

    void await_resume() const noexcept {}

private:
    struct State {
        bool done = false;
        QMetaObject::Connection connection;
        QTimer timer;
    };

    QPointer<Sender> sender_;
    Signal signal_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<State> state_;
};

} // namespace tavorin
