// Notices when the window manager has answered a request about one window: the window was
// configured, or one of the named properties changed.
#pragma once

#include "platform/x11/X11Connection.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <vector>

namespace tavorin {

class X11WindowChangeWatch : public QObject {
    Q_OBJECT
public:
    // Selects structure and property events on `window` for this connection. Create the
    // watch before sending the request it waits for.
    X11WindowChangeWatch(X11Connection& connection, xcb_window_t window,
                         std::vector<xcb_atom_t> properties = {});

    // Completes with true at the first change after the watch was made or last awaited, or
    // with false after `timeout` without one (or once the window is gone).
    QCoro::Task<bool> wait(std::chrono::milliseconds timeout);

private:
    struct Awaiter {
        X11WindowChangeWatch* watch;
        std::chrono::milliseconds timeout;
        bool await_ready() const { return watch->pending_ || watch->gone_; }
        void await_suspend(std::coroutine_handle<> waiting);
        void await_resume() const {}
    };

    void onEvent(const xcb_generic_event_t* event);
    void noteChange();
    void resumeWaiting();

    xcb_window_t window_;
    std::vector<xcb_atom_t> properties_;
    bool pending_ = false;
    bool gone_ = false;
    std::coroutine_handle<> waiting_;
    QTimer timeout_;
};

} // namespace tavorin
