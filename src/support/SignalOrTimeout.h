// Suspends a coroutine until a signal fires or a time passes, whichever comes first. QCoro
// 0.8's own signal wait with a timeout can run its queued handler after the wait is over
// (a use after free when the signal fires twice in one event-loop pass), hence this one.
// Given a `resumeWith` object, the coroutine resumes only while that object lives: one that
// belongs to an object must not run on once its owner has ended.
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
    SignalOrTimeout(Sender* sender, Signal signal, std::chrono::milliseconds timeout,
                    QObject* resumeWith = nullptr)
        : sender_(sender), signal_(signal), timeout_(timeout),
          resumeWith_(resumeWith ? resumeWith : sender) {}

    bool await_ready() const noexcept { return !sender_; }

    void await_suspend(std::coroutine_handle<> handle) {
        // Whichever comes first ends both, then resumes from the event loop, outside the
        // emitter's call stack.
        auto state = std::make_shared<State>();
        QObject* context = sender_;
        auto finish = [state, handle, resumeWith = resumeWith_] {
            if (state->done)
                return;
            state->done = true;
            QObject::disconnect(state->connection);
            state->timer.stop();
            // Queued to the owner: if it ends before the call is delivered, the call goes
            // with it and the coroutine never resumes.
            if (resumeWith)
                QMetaObject::invokeMethod(
                    resumeWith.data(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        state->connection =
            QObject::connect(sender_, signal_, context, [finish](auto&&...) { finish(); });
        state->timer.setSingleShot(true);
        // A coarse timer may end a wait up to 5 % early.
        state->timer.setTimerType(Qt::PreciseTimer);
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
    QPointer<QObject> resumeWith_;
    std::shared_ptr<State> state_;
};

} // namespace tavorin
