// One XCB connection with the atoms, extensions and event delivery every X11 service shares.
#pragma once

#include "platform/x11/X11Atoms.h"

#include <QObject>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace tavorin {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using XPtr = std::unique_ptr<T, FreeDeleter>;

// A collected reply, or the error that came instead (both empty when the connection is gone).
template <typename R> struct XReply {
    XPtr<R> value;
    XPtr<xcb_generic_error_t> error;

    explicit operator bool() const { return value != nullptr; }
    R* operator->() const { return value.get(); }
    R* get() const { return value.get(); }
    int errorCode() const { return error ? error->error_code : 0; }
};

// Errors a request about another client's window may meet because that window went away.
bool isVanishedWindowError(int errorCode);

class X11Connection : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Deliver events through the Qt event loop of the opening thread. A connection made
        // for a one-off check on a worker thread leaves this off.
        bool dispatchEvents = true;
    };

    // Opens `displayName` (empty: $DISPLAY). Nothing when the display cannot be opened, with
    // the reason in `error`.
    static std::unique_ptr<X11Connection> open(const QString& displayName, QString* error);
    static std::unique_ptr<X11Connection> open(const QString& displayName, Options options,
                                               QString* error);
    ~X11Connection() override;

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* xcb() const { return connection_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    xcb_atom_t atom(Atom atom) const { return atoms_[static_cast<size_t>(atom)]; }
    const QString& displayName() const { return displayName_; }

    // False once the server has gone or the connection broke; every request then fails.
    bool isAlive() const;

    // Opens the same display again after the connection was lost (a restarted X server) and
    // takes the new connection in place of the old one, so every service keeps its reference
    // to this object. Emits reconnected() on success; nothing changes on failure.
    bool reopen(QString* error = nullptr);

    bool hasRandr15() const { return randr15_; }
    // The X-Resource extension, which tells which process a client connection belongs to.
    bool hasResources() const { return hasResources_; }
    uint8_t randrEventBase() const { return randrEventBase_; }

    // Waits for the reply of a request sent earlier. Send every request of a wave first,
    // then collect: only the first collect of a wave waits for the server.
    template <typename R, typename C>
    XReply<R> collect(R* (*replyFunction)(xcb_connection_t*, C, xcb_generic_error_t**), C cookie) {
        noteCollect(cookie.sequence);
        XReply<R> reply;
        xcb_generic_error_t* error = nullptr;
        reply.value.reset(replyFunction(connection_, cookie, &error));
        reply.error.reset(error);
        return reply;
    }

    // Waits for the outcome of a `_checked` request; the error, or nothing on success.
    XPtr<xcb_generic_error_t> check(xcb_void_cookie_t cookie);

    void flush();

    // A current server timestamp, for requests that must carry a real one.
    xcb_timestamp_t serverTime();
    // The same in two halves, so the wait rides on a trip made for other replies: ask, send
    // other requests and collect their replies, then take the time, which came back before
    // them. Nothing when it did not (the event went out with the others, or the link failed).
    unsigned int requestServerTime();
    std::optional<xcb_timestamp_t> takeServerTime(unsigned int request);

    // Sequential waits for the server since the connection opened (or the last reset), and
    // replies collected. Benchmarks print them.
    quint64 roundTrips() const { return roundTrips_; }
    quint64 repliesCollected() const { return replies_; }
    void resetCounters();

    // Hands over events that arrived while waiting for replies.
    void dispatchPendingEvents();

Q_SIGNALS:
    // Every event, including errors of unchecked requests (response_type 0). The pointer is
    // valid only during the call.
    void eventReceived(const xcb_generic_event_t* event);
    void connectionLost();
    // A new connection took the place of the lost one: windows, atoms and grabs of the old
    // server are gone, and each service sets up again what it holds on the server.
    void reconnected();

private:
    X11Connection() = default;
    bool initialise(QString* error);
    void noteCollect(unsigned int sequence);
    void dispatch(bool readSocket);
    void deliver(xcb_generic_event_t* event);
    void watchSocket();
    unsigned int sendTimestampRequest();
    std::optional<xcb_timestamp_t> stampSince(const xcb_generic_event_t* event,
                                              unsigned int request) const;
    std::optional<xcb_timestamp_t> takeStamp(xcb_generic_event_t* (*next)(xcb_connection_t*),
                                             unsigned int request);

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    std::array<xcb_atom_t, static_cast<size_t>(Atom::Count)> atoms_{};
    QString displayName_;
    bool randr15_ = false;
    bool hasResources_ = false;
    uint8_t randrEventBase_ = 0;
    xcb_window_t timestampWindow_ = XCB_WINDOW_NONE;
    std::deque<XPtr<xcb_generic_event_t>> pendingEvents_;
    QSocketNotifier* notifier_ = nullptr;
    bool dispatchEvents_ = false;
    bool lostReported_ = false;

    quint64 roundTrips_ = 0;
    quint64 replies_ = 0;
    unsigned int frontier_ = 0;
};

} // namespace tavorin
