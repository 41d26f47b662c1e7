/*
 * Opens and owns one XCB connection to an X display, interns the program's atoms, and checks for
 * EWMH, RandR 1.5 and the X-Resource extension. It passes events out through eventReceived, either
 * from a socket notifier plus the event loop's aboutToBlock hook, or when dispatchPendingEvents is
 * called. Server timestamps come from a zero-length property append on a private input-only
 * window. Events read while waiting for that stamp are queued in pendingEvents_, so dispatch still
 * delivers them in order. Counters track replies and round trips, and reopen swaps in a fresh
 * connection in place, then emits reconnected.
 */
#include "platform/x11/X11Connection.h"

#include "support/Log.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>

#include <cstring>
#include <optional>

#include <xcb/randr.h>
#include <xcb/res.h>

namespace tavorin {

namespace {

// Built from the same macro as Atom, so atomNames[i] is the name of Atom value i. The
// static_assert rejects a table whose length differs from the enum's.
constexpr const char* atomNames[] = {
#define TAVORIN_X11_ATOM_NAME(name) #name,
    TAVORIN_X11_ATOMS(TAVORIN_X11_ATOM_NAME)
#undef TAVORIN_X11_ATOM_NAME
};
static_assert(std::size(atomNames) == static_cast<size_t>(Atom::Count));

} // namespace

// BadWindow, BadMatch and BadDrawable are the errors taken to mean the target window no longer
// exists.
bool isVanishedWindowError(int errorCode) {
    return errorCode == XCB_WINDOW || errorCode == XCB_MATCH || errorCode == XCB_DRAWABLE;
}

std::unique_ptr<X11Connection> X11Connection::open(const QString& displayName, QString* error) {
    return open(displayName, Options{}, error);
}

std::unique_ptr<X11Connection> X11Connection::open(const QString& displayName, Options options,
                                                   QString* error) {
    std::unique_ptr<X11Connection> connection(new X11Connection);
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    connection->connection_ =
        xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    connection->displayName_ =
        displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayName;
    if (xcb_connection_has_error(connection->connection_)) {
        if (error)
            *error = QStringLiteral("cannot open X display '%1'").arg(connection->displayName_);
        return nullptr;
    }
    xcb_screen_iterator_t screens =
        xcb_setup_roots_iterator(xcb_get_setup(connection->connection_));
    // Walks to the screen number XCB chose, stopping early if the setup lists fewer screens.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    connection->screen_ = screens.data;
    if (!connection->screen_) {
        if (error)
            *error = QStringLiteral("X display '%1' has no screen %2")
                         .arg(connection->displayName_)
                         .arg(screenNumber);
        return nullptr;
    }
    if (!connection->initialise(error))
        return nullptr;

    if (options.dispatchEvents) {
        X11Connection* self = connection.get();
        self->dispatchEvents_ = true;
        self->watchSocket();
        // Replies are read from the same socket: events that arrived meanwhile sit in XCB's
        // queue without waking the notifier, so hand them over before the loop sleeps.
        if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, self,
                    [self] { self->dispatch(false); });
    }
    return connection;
}

void X11Connection::watchSocket() {
    // Deleting any earlier notifier lets reopen point a new one at the new connection's socket.
    delete notifier_;
    notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { dispatch(true); });
}

bool X11Connection::reopen(QString* error) {
    // Options{false} keeps the temporary object from watching the socket or hooking aboutToBlock,
    // since it only lends its state.
    std::unique_ptr<X11Connection> fresh = open(displayName_, Options{false}, error);
    if (!fresh)
        return false;
    // The fresh object leaves with the old connection and closes it.
    std::swap(connection_, fresh->connection_);
    std::swap(screen_, fresh->screen_);
    std::swap(ewmh_, fresh->ewmh_);
    std::swap(ewmhReady_, fresh->ewmhReady_);
    std::swap(atoms_, fresh->atoms_);
    std::swap(randr15_, fresh->randr15_);
    std::swap(randrEventBase_, fresh->randrEventBase_);
    // After the swaps, the temporary holds the old connection and its EWMH state, so its
    // destructor wipes and disconnects them.
    fresh.reset();
    // The timestamp window, queued events and sequence frontier all belonged to the old
    // connection. Sequence numbers start again, so frontier_ goes back to 0.
    timestampWindow_ = XCB_WINDOW_NONE;
    pendingEvents_.clear();
    frontier_ = 0;
    lostReported_ = false;
    if (dispatchEvents_)
        watchSocket();
    logLine(QStringLiteral("X11Connection: Reconnected to X display '%1'").arg(displayName_));
    Q_EMIT reconnected();
    return true;
}

bool X11Connection::initialise(QString* error) {
    // Atoms, EWMH's own atoms and the RandR version travel in one wave.
    std::array<xcb_intern_atom_cookie_t, static_cast<size_t>(Atom::Count)> cookies{};
    // Every intern request is sent before any reply is read, so all of them cost one round trip.
    for (size_t i = 0; i < cookies.size(); ++i)
        cookies[i] = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(strlen(atomNames[i])),
                                     atomNames[i]);
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    xcb_prefetch_extension_data(connection_, &xcb_randr_id);
    xcb_prefetch_extension_data(connection_, &xcb_res_id);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    std::optional<xcb_randr_query_version_cookie_t> versionCookie;
    if (randr && randr->present) {
        randrEventBase_ = randr->first_event;
        versionCookie = xcb_randr_query_version(connection_, 1, 5);
    }

    for (size_t i = 0; i < cookies.size(); ++i) {
        auto reply = collect(xcb_intern_atom_reply, cookies[i]);
        if (!reply) {
            if (error)
                *error = QStringLiteral("X display '%1' closed the connection").arg(displayName_);
            // On failure the EWMH cookies are still collected and the EWMH state wiped. ewmhReady_
            // stays false, so the destructor does not wipe it again.
            xcb_ewmh_init_atoms_replies(&ewmh_, ewmhCookies, nullptr);
            xcb_ewmh_connection_wipe(&ewmh_);
            return false;
        }
        atoms_[i] = reply->atom;
    }
    ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, ewmhCookies, nullptr) != 0;
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection_, &xcb_res_id);
    hasResources_ = res && res->present;
    if (versionCookie) {
        auto version = collect(xcb_randr_query_version_reply, *versionCookie);
        // A reply of 1.6 or 2.0 counts as 1.5 support; 1.4, or no reply at all, does not.
        randr15_ = version && (version->major_version > 1 ||
                               (version->major_version == 1 && version->minor_version >= 5));
    }
    return true;
}

X11Connection::~X11Connection() {
    delete notifier_;
    if (ewmhReady_)
        xcb_ewmh_connection_wipe(&ewmh_);
    if (connection_)
        xcb_disconnect(connection_);
}

bool X11Connection::isAlive() const {
    return xcb_connection_has_error(connection_) == 0;
}

// Example: with frontier_ at 10, collecting a reply for request 12 counts one round trip and moves
// frontier_ to the new no-op's number, say 15. Then replies for 13 and 14 count no further trips.
void X11Connection::noteCollect(unsigned int sequence) {
    ++replies_;
    // Replies come back in request order: a reply to a request sent after the last wait
    // started means another trip to the server. NoOperation costs nothing and tells the
    // sequence number of the newest request sent so far.
    if (sequence > frontier_) {
        ++roundTrips_;
        frontier_ = xcb_no_operation(connection_).sequence;
    }
}

// Counts as a collected reply like any other. The returned pointer owns the error, or is null when
// the request succeeded.
XPtr<xcb_generic_error_t> X11Connection::check(xcb_void_cookie_t cookie) {
    noteCollect(cookie.sequence);
    return XPtr<xcb_generic_error_t>(xcb_request_check(connection_, cookie));
}

void X11Connection::flush() {
    xcb_flush(connection_);
}

void X11Connection::resetCounters() {
    roundTrips_ = 0;
    replies_ = 0;
}

unsigned int X11Connection::sendTimestampRequest() {
    // Created on first use: a 1x1 input-only child of the root at -1,-1 that listens only for
    // property changes. The returned sequence lets stampSince tell this request's notify from
    // older ones.
    if (timestampWindow_ == XCB_WINDOW_NONE) {
        timestampWindow_ = xcb_generate_id(connection_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, timestampWindow_, root(), -1, -1, 1, 1,
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
    }
    // A zero-length append changes nothing but makes the server stamp a PropertyNotify.
    return xcb_change_property(connection_, XCB_PROP_MODE_APPEND, timestampWindow_,
                               atom(Atom::_TAVORIN_TIMESTAMP), XCB_ATOM_INTEGER, 32, 0, nullptr)
        .sequence;
}

// The time the event stamps, if it is the stamp of that request or of a later one: an earlier
// request's stamp, not taken at the time, is older than the caller wants.
std::optional<xcb_timestamp_t> X11Connection::stampSince(const xcb_generic_event_t* event,
                                                         unsigned int request) const {
    // Masking with 0x7f clears the bit that marks events sent by another client, so those count as
    // property notifies too.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return std::nullopt;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // The unsigned difference cast to int stays correct across sequence wraparound. For request 5,
    // an event with sequence 3 gives -2 and is rejected; sequence 5 or later is accepted.
    if (notify->window != timestampWindow_ || int(event->full_sequence - request) < 0)
        return std::nullopt;
    return notify->time;
}

// Takes events from `next` until the stamp; the others wait in line for dispatch.
std::optional<xcb_timestamp_t>
X11Connection::takeStamp(xcb_generic_event_t* (*next)(xcb_connection_t*), unsigned int request) {
    // Stops when next returns nothing: a lost connection for the blocking wait, or an empty queue
    // for the poll.
    while (xcb_generic_event_t* event = next(connection_)) {
        if (const auto time = stampSince(event, request)) {
            free(event);
            return time;
        }
        pendingEvents_.emplace_back(event);
    }
    return std::nullopt;
}

// Blocks until the stamp arrives. It falls back to XCB_CURRENT_TIME when the connection is dead or
// no stamp is found.
xcb_timestamp_t X11Connection::serverTime() {
    if (!isAlive())
        return XCB_CURRENT_TIME;
    const unsigned int request = sendTimestampRequest();
    xcb_flush(connection_);
    ++roundTrips_;
    return takeStamp(xcb_wait_for_event, request).value_or(XCB_CURRENT_TIME);
}

unsigned int X11Connection::requestServerTime() {
    // 0 stands for no request here, and takeServerTime returns nothing for it.
    return isAlive() ? sendTimestampRequest() : 0;
}

std::optional<xcb_timestamp_t> X11Connection::takeServerTime(unsigned int request) {
    if (request == 0 || !isAlive())
        return std::nullopt;
    // First searches events that an earlier takeStamp put aside; erasing is fine because the loop
    // returns at once.
    for (auto event = pendingEvents_.begin(); event != pendingEvents_.end(); ++event) {
        if (const auto time = stampSince(event->get(), request)) {
            pendingEvents_.erase(event);
            return time;
        }
    }
    // Only what has already been read: the replies collected since came after the stamp.
    return takeStamp(xcb_poll_for_queued_event, request);
}

void X11Connection::dispatchPendingEvents() {
    dispatch(false);
}

void X11Connection::dispatch(bool readSocket) {
    // Events held back by takeStamp go first, so delivery keeps the order the server sent them in.
    while (!pendingEvents_.empty()) {
        XPtr<xcb_generic_event_t> event = std::move(pendingEvents_.front());
        pendingEvents_.pop_front();
        deliver(event.get());
    }
    // readSocket is true only when the notifier fired. The aboutToBlock path only drains what XCB
    // has already read.
    while (xcb_generic_event_t* event = readSocket ? xcb_poll_for_event(connection_)
                                                   : xcb_poll_for_queued_event(connection_)) {
        XPtr<xcb_generic_event_t> owned(event);
        deliver(owned.get());
    }
    // Reported only once per connection; reopen clears the flag. The notifier is disabled so the
    // dead socket is no longer watched.
    if (!isAlive() && !lostReported_) {
        lostReported_ = true;
        if (notifier_)
            notifier_->setEnabled(false);
        logLine(QStringLiteral("X11Connection: Lost the connection to X display '%1'")
                    .arg(displayName_),
                LogPriority::warning);
        Q_EMIT connectionLost();
    }
}

void X11Connection::deliver(xcb_generic_event_t* event) {
    // The event is freed by its owner once the signal returns, so receivers must copy anything
    // they keep.
    Q_EMIT eventReceived(event);
}

} // namespace tavorin
