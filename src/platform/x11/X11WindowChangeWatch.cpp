/*
 * Turns X events about one window into an awaitable flag. The constructor subscribes to structure
 * and property events on the window and to the connection's event and loss signals; onEvent
 * filters for this window and the chosen properties and calls noteChange, which sets pending_ and,
 * when a coroutine is suspended, schedules resumeWaiting through the event loop. wait suspends
 * only when nothing is pending and the window is not gone, and on resuming, by a change or by the
 * timer, reports the change and clears pending_.
 */
#include "platform/x11/X11WindowChangeWatch.h"

#include <algorithm>

namespace tavorin {

X11WindowChangeWatch::X11WindowChangeWatch(X11Connection& connection, xcb_window_t window,
                                           std::vector<xcb_atom_t> properties)
    : window_(window), properties_(std::move(properties)) {
    // Event masks are per client: this adds Tavorin's interest without touching anyone else's.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection.xcb(), window, XCB_CW_EVENT_MASK, &mask);
    connect(&connection, &X11Connection::eventReceived, this, &X11WindowChangeWatch::onEvent);
    // Losing the connection counts as the window being gone, so a waiting task is woken and
    // returns false.
    connect(&connection, &X11Connection::connectionLost, this, [this] {
        gone_ = true;
        noteChange();
    });
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, &X11WindowChangeWatch::resumeWaiting);
}

void X11WindowChangeWatch::Awaiter::await_suspend(std::coroutine_handle<> waiting) {
    watch->waiting_ = waiting;
    // The timer's timeout calls resumeWaiting, so a wait without any change ends after `timeout`
    // with pending_ still false.
    watch->timeout_.start(timeout);
}

void X11WindowChangeWatch::noteChange() {
    pending_ = true;
    // Events arrive in the middle of the connection's dispatch loop: resume the waiting task
    // from the event loop instead, where it may freely destroy this watch.
    if (waiting_) {
        // Stopping the timer keeps it from resuming the same wait a second time; resumeWaiting
        // also checks waiting_ before it resumes.
        timeout_.stop();
        QMetaObject::invokeMethod(this, &X11WindowChangeWatch::resumeWaiting, Qt::QueuedConnection);
    }
}

void X11WindowChangeWatch::resumeWaiting() {
    if (!waiting_)
        return;
    std::coroutine_handle<> waiting = waiting_;
    // waiting_ is cleared before resuming because resume can destroy this watch, after which no
    // member may be touched.
    waiting_ = {};
    waiting.resume(); // may destroy this watch
}

void X11WindowChangeWatch::onEvent(const xcb_generic_event_t* event) {
    bool match = false;
    // Masking with 0x7f drops the bit that marks events sent through SendEvent, so such events are
    // matched as well.
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY:
        match = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == window_;
        break;
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_) {
            gone_ = true;
            match = true;
        }
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        match = notify->window == window_ && std::find(properties_.begin(), properties_.end(),
                                                       notify->atom) != properties_.end();
        break;
    }
    default:
        break;
    }
    if (match)
        noteChange();
}

QCoro::Task<bool> X11WindowChangeWatch::wait(std::chrono::milliseconds timeout) {
    co_await Awaiter{this, timeout};
    // A change that comes together with the window's destruction still reports false.
    const bool seen = pending_ && !gone_;
    pending_ = false;
    co_return seen;
}

} // namespace tavorin
