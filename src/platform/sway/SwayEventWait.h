// Suspends a coroutine until the compositor reports a window event or a timeout passes,
// whichever comes first. The coroutine resumes from the event loop, never from inside the
// event's own signal.
#pragma once

#include "platform/sway/SwayIpc.h"

#include <QTimer>

#include <coroutine>
#include <memory>

namespace tavorin {

class WindowEventOrTimeout {
public:
    WindowEventOrTimeout(SwayIpc& ipc, int timeoutMs) : ipc_(ipc), timeoutMs_(timeoutMs) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto state = std::make_shared<State>();
        state->handle = handle;
        const auto finish = [weak = std::weak_ptr<State>(state)] {
            const auto s = weak.lock();
            if (!s || s->done)
                return;
            s->done = true;
            QObject::disconnect(s->event);
            s->timer.stop();
            QTimer::singleShot(0, [handle = s->handle] { handle.resume(); });
        };
        state->event = QObject::connect(&ipc_, &SwayIpc::windowEvent, finish);
        state->timer.setSingleShot(true);
        QObject::connect(&state->timer, &QTimer::timeout, finish);
        state->timer.start(timeoutMs_);
        state_ = std::move(state);
    }
    void await_resume() noexcept {}

private:
    struct State {
        std::coroutine_handle<> handle;
        bool done = false;
        QMetaObject::Connection event;
        QTimer timer;
    };

    SwayIpc& ipc_;
    int timeoutMs_;
    std::shared_ptr<State> state_; // lives as long as the suspended coroutine's frame
};

} // namespace tavorin
