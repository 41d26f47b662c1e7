/*
 * Reads the EWMH desktop into per-turn snapshots and carries out window requests through the
 * window manager. buildSnapshot reads the root's lists in one batch and every listed window in a
 * second, carrying over recently described windows without their state; readStates and
 * windowWithState fill that state in on demand, resolveFrameWindows climbs to reparenting frames,
 * and groupApplications assigns windows to applications. A snapshot is kept until invalidate()
 * runs, which the zero timer, a client-list change and each request trigger, and a reconnect drops
 * it outright. Moves, minimising, raising and desktop changes go out as client messages;
 * setWindowFrames waits for the manager's answers through X11WindowChangeWatch and keeps the
 * landed frames in moved_ for later reads.
 */
#include "platform/x11/X11WindowSystem.h"

#include "platform/FrameClamp.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11WindowChangeWatch.h"
#include "platform/xdg/SandboxedApplication.h"
#include "support/Log.h"

#include <QDeadlineTimer>

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <unordered_set>

namespace tavorin {

namespace {

// 65536 longs, 256 KiB, is the most read of any list property; longer lists are cut off there.
constexpr uint32_t maxPropertyLongs = 1u << 16;
// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr quint32 everyDesktopNumber = 0xFFFFFFFF;
// The source goes in whichever slot each message defines: data[0] for activation and restacking,
// data[1] for desktop changes, data[3] for state changes, and bits 12 and up of the move flags.
constexpr uint32_t sourcePager = 2; // EWMH source indication of pagers and similar tools

// Reads from offset 0 without deleting the property; `longs` counts 4-byte units, so 1024 longs
// allow 4 KiB.
xcb_get_property_cookie_t getProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                      xcb_atom_t type, uint32_t longs) {
    return xcb_get_property(c, 0, window, atom, type, 0, longs);
}

// Any format other than 32, or a failed read, gives an empty list; the value's byte length divided
// by 4 is the item count.
std::vector<uint32_t> cardinals(const XReply<xcb_get_property_reply_t>& reply) {
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

// Only the first item counts; an empty or unreadable property gives nullopt rather than 0, so each
// caller picks its own default.
std::optional<uint32_t> cardinal(const XReply<xcb_get_property_reply_t>& reply) {
    std::vector<uint32_t> values = cardinals(reply);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

// The process id among a client's ids, when the X server knows it (local clients).
std::optional<qint32> clientProcess(const XReply<xcb_res_query_client_ids_reply_t>& reply) {
    // Only ids flagged with the local-client-pid mask count, and a value of 0 or above 0x7FFFFFFF
    // is skipped, so any result fits a positive qint32.
    if (!reply)
        return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
            xcb_res_client_id_value_value_length(it.data) < 1)
            continue;
        const uint32_t pid = xcb_res_client_id_value_value(it.data)[0];
        if (pid > 0 && pid <= 0x7FFFFFFF)
            return static_cast<qint32>(pid);
    }
    return std::nullopt;
}

// Only 8-bit properties give bytes; every other format gives an empty array.
QByteArray bytes(const XReply<xcb_get_property_reply_t>& reply) {
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// A property that does not exist comes back with type None and gives nullopt, not an empty title.
// Trailing NULs are dropped, so "abc\0" becomes "abc"; STRING is read as Latin-1 and every other
// 8-bit type as UTF-8.
std::optional<QString> text(const XReply<xcb_get_property_reply_t>& reply, xcb_atom_t utf8) {
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        return std::nullopt;
    QByteArray value = bytes(reply);
    while (value.endsWith('\0'))
        value.chop(1);
    if (reply->type == XCB_ATOM_STRING)
        return QString::fromLatin1(value);
    (void)utf8; // UTF8_STRING, and the rare COMPOUND_TEXT read as UTF-8 as toolkits write it
    return QString::fromUtf8(value);
}

// An empty value counts as unset, so callers fall through to their next source.
std::optional<QString> nonEmptyText(const XReply<xcb_get_property_reply_t>& reply,
                                    xcb_atom_t utf8) {
    std::optional<QString> value = text(reply, utf8);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

// Unreadable windows stay in the map but are hidden from lookups: callers get null for them just
// as for unknown ids.
const X11ClientWindow* X11DesktopSnapshot::window(xcb_window_t id) const {
    auto it = windows.find(id);
    return it == windows.end() || !it->second.readable ? nullptr : &it->second;
}

// A linear search; the first application holding the pid is returned.
const X11Application* X11DesktopSnapshot::applicationWithPid(qint32 pid) const {
    for (const X11Application& application : applications)
        if (application.record.pid == pid)
            return &application;
    return nullptr;
}

// Override-redirect windows take the top value whatever their types. Types not listed here are
// skipped, and a window with no known type gets 0, the same as a normal one.
qint64 layerForWindowTypes(const std::vector<xcb_atom_t>& types, bool overrideRedirect,
                           const X11Connection& c) {
    if (overrideRedirect)
        return 101;
    // The first type the window lists that is known decides, as window managers read it.
    for (xcb_atom_t type : types) {
        if (type == c.atom(Atom::_NET_WM_WINDOW_TYPE_NORMAL))
            return 0;
        if (type == c.atom(Atom::_NET_WM_WINDOW_TYPE_DIALOG))
            return 8;
        if (type == c.atom(Atom::_NET_WM_WINDOW_TYPE_UTILITY) ||
            type == c.atom(Atom::_NET_WM_WINDOW_TYPE_TOOLBAR) ||
            type == c.atom(Atom::_NET_WM_WINDOW_TYPE_MENU))
            return 3;
        if (type == c.atom(Atom::_NET_WM_WINDOW_TYPE_DOCK))
            return 20;
        if (type == c.atom(Atom::_NET_WM_WINDOW_TYPE_SPLASH) ||
            type == c.atom(Atom::_NET_WM_WINDOW_TYPE_NOTIFICATION))
            return 24;
        if (type == c.atom(Atom::_NET_WM_WINDOW_TYPE_DESKTOP))
            return -2147483623;
        if (type == c.atom(Atom::_NET_WM_WINDOW_TYPE_DROPDOWN_MENU) ||
            type == c.atom(Atom::_NET_WM_WINDOW_TYPE_POPUP_MENU) ||
            type == c.atom(Atom::_NET_WM_WINDOW_TYPE_TOOLTIP) ||
            type == c.atom(Atom::_NET_WM_WINDOW_TYPE_COMBO) ||
            type == c.atom(Atom::_NET_WM_WINDOW_TYPE_DND))
            return 101;
    }
    return 0;
}

// The identifier is given the executable lookup and a sandbox lookup by pid; groupApplications
// asks it for each window's identity.
X11WindowSystem::X11WindowSystem(X11Connection& connection, DesktopEntryIndex& entries,
                                 QObject* parent)
    : QObject(parent), connection_(connection),
      identifier_(entries, &ApplicationIdentifier::processExecutable,
                  [](qint32 pid) { return sandboxedApplicationId(pid); }) {
    // A zero timer fires as soon as control is back in the event loop, however the loop runs.
    expiry_.setSingleShot(true);
    expiry_.setInterval(0);
    connect(&expiry_, &QTimer::timeout, this, [this] { invalidate(); });
    // A new server reuses window ids: nothing read from the old one may describe its windows.
    connect(&connection_, &X11Connection::reconnected, this, [this] {
        snapshot_.reset();
        previous_.reset();
        minimizeRequests_.clear();
        // The new server knows nothing of the old event mask, so the root is subscribed again.
        watchClientList();
    });
    connect(&connection_, &X11Connection::eventReceived, this,
            [this](const xcb_generic_event_t* e) {
                // Only _NET_CLIENT_LIST on the root counts: a window that maps or goes away
                // changes the snapshot's lists, so the snapshot is dropped and listeners are told.
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return;
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                if (notify->window == connection_.root() &&
                    notify->atom == connection_.atom(Atom::_NET_CLIENT_LIST)) {
                    invalidate();
                    Q_EMIT changes_.changed();
                }
            });
    watchClientList();
}

void X11WindowSystem::watchClientList() {
    // The manager lists each window it manages as the window maps and drops it as it goes.
    // Nothing else in this process selects core events on the root window, so this mask
    // replaces no one's.
    if (!connection_.isAlive())
        return;
    // Property-change events on the root bring the _NET_CLIENT_LIST notifications the
    // constructor's handler waits for.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_.xcb(), connection_.root(), XCB_CW_EVENT_MASK, &mask);
    // Flushed at once so notifications start without waiting for some later request to push the
    // queue out.
    xcb_flush(connection_.xcb());
}

// The first call in a turn builds the snapshot and starts the zero timer; later calls in the same
// turn get that same snapshot whatever everyState they pass, so a caller needing every state still
// calls readStates, as windowList does.
const X11DesktopSnapshot& X11WindowSystem::snapshot(bool everyState) {
    if (!snapshot_) {
        snapshot_ = buildSnapshot(everyState);
        expiry_.start();
    }
    return *snapshot_;
}

void X11WindowSystem::noteVanished(xcb_window_t window, const char* request) {
    // The id is logged in hex; the window itself is handled by the caller.
    logLine(QStringLiteral("X11WindowSystem: Window 0x%1 went away during %2")
                .arg(window, 0, 16)
                .arg(QLatin1String(request)));
}

// Keeping descriptions lets buildSnapshot carry windows over past their own describedUntil, for
// descriptionKeptMs from this call; passing false ends that at once.
void X11WindowSystem::keepWindowDescriptions(bool keep) {
    if (keep)
        descriptionsKept_ = QDeadlineTimer(descriptionKeptMs);
    else
        descriptionsKept_.reset();
}

std::unique_ptr<X11DesktopSnapshot> X11WindowSystem::buildSnapshot(bool everyState) {
    auto snapshot = std::make_unique<X11DesktopSnapshot>();
    // A dead connection gives an empty snapshot.
    if (!connection_.isAlive())
        return snapshot;
    xcb_connection_t* c = connection_.xcb();
    const xcb_window_t root = connection_.root();
    auto atom = [this](Atom a) { return connection_.atom(a); };

    // Wave 1: the root's lists, and the server's time where activations may follow.
    const unsigned int timeRequest = stampSnapshots_ ? connection_.requestServerTime() : 0;
    auto stackingCookie = getProperty(c, root, atom(Atom::_NET_CLIENT_LIST_STACKING),
                                      XCB_ATOM_WINDOW, maxPropertyLongs);
    auto clientsCookie =
        getProperty(c, root, atom(Atom::_NET_CLIENT_LIST), XCB_ATOM_WINDOW, maxPropertyLongs);
    auto desktopCookie =
        getProperty(c, root, atom(Atom::_NET_CURRENT_DESKTOP), XCB_ATOM_CARDINAL, 1);
    auto desktopCountCookie =
        getProperty(c, root, atom(Atom::_NET_NUMBER_OF_DESKTOPS), XCB_ATOM_CARDINAL, 1);
    auto showingCookie =
        getProperty(c, root, atom(Atom::_NET_SHOWING_DESKTOP), XCB_ATOM_CARDINAL, 1);
    auto activeCookie = getProperty(c, root, atom(Atom::_NET_ACTIVE_WINDOW), XCB_ATOM_WINDOW, 1);
    auto supportedCookie =
        getProperty(c, root, atom(Atom::_NET_SUPPORTED), XCB_ATOM_ATOM, maxPropertyLongs);
    X11MonitorsRequest monitorsRequest = requestMonitors(connection_);

    // Replies are collected in send order only after all requests are out, so the batch costs one
    // round trip.
    auto stacking = connection_.collect(xcb_get_property_reply, stackingCookie);
    auto clients = connection_.collect(xcb_get_property_reply, clientsCookie);
    auto desktop = connection_.collect(xcb_get_property_reply, desktopCookie);
    auto desktopCount = connection_.collect(xcb_get_property_reply, desktopCountCookie);
    auto showing = connection_.collect(xcb_get_property_reply, showingCookie);
    auto active = connection_.collect(xcb_get_property_reply, activeCookie);
    auto supported = connection_.collect(xcb_get_property_reply, supportedCookie);
    const std::vector<X11Monitor> monitors = collectMonitors(connection_, monitorsRequest);
    snapshot->serverTime = connection_.takeServerTime(timeRequest);

    // A missing or wrongly typed stacking list marks the whole list unreadable, which windowList
    // reports as nullopt.
    snapshot->listReadable = stacking && stacking->type == XCB_ATOM_WINDOW;
    for (uint32_t id : cardinals(stacking))
        snapshot->stacking.push_back(id);
    for (uint32_t id : cardinals(clients))
        snapshot->clients.push_back(id);
    for (uint32_t id : cardinals(supported))
        snapshot->supported.push_back(id);
    // A missing current desktop reads as 0, an unset showing flag as false and a missing active
    // window as None, but desktopCount stays empty when unset.
    snapshot->currentDesktop = cardinal(desktop).value_or(0);
    snapshot->desktopCount = cardinal(desktopCount);
    snapshot->showingDesktop = cardinal(showing).value_or(0) != 0;
    snapshot->activeWindow = cardinal(active).value_or(XCB_WINDOW_NONE);
    if (const X11Monitor* primary = primaryMonitor(monitors))
        snapshot->primaryOrigin = primary->geometry.topLeft();
    for (const X11Monitor& monitor : monitors)
        snapshot->screensExtent |= monitor.geometry;
    // No monitors (no RandR 1.5 or no reply), or only empty ones: the root window's size stands in
    // for the screens' extent.
    if (snapshot->screensExtent.isEmpty())
        snapshot->screensExtent = QRect(0, 0, connection_.screen()->width_in_pixels,
                                        connection_.screen()->height_in_pixels);

    // Test hook run between the two batches, when a window can still change before it is read.
    if (afterListReadForTesting)
        afterListReadForTesting();

    // Wave 2: everything about every window, sent at once.
    std::vector<xcb_window_t> ids = snapshot->clients;
    {
        std::unordered_set<xcb_window_t> known(ids.begin(), ids.end());
        for (xcb_window_t id : snapshot->stacking)
            if (known.insert(id).second)
                ids.push_back(id);
    }
    std::vector<xcb_window_t> reading;
    std::vector<X11WindowRequest> requests;
    for (xcb_window_t id : ids) {
        // A window read in the previous snapshot is reused while its description is fresh, or
        // while keepWindowDescriptions holds. Example: describedUntil expired but
        // descriptionsKept_ still running, reused; both expired, or no keep, read again.
        const X11ClientWindow* before = previous_ ? previous_->window(id) : nullptr;
        if (before && before->describedUntil.hasExpired() &&
            (!descriptionsKept_ || descriptionsKept_->hasExpired()))
            before = nullptr;
        // Without everyState a reused window is copied without any read: its state is marked
        // unread for readStates to fill in, and its application index is reset since
        // groupApplications numbers them anew.
        if (before && !everyState) {
            X11ClientWindow carried = *before;
            carried.stateRead = false;
            carried.application = -1;
            snapshot->windows.emplace(id, std::move(carried));
            continue;
        }
        reading.push_back(id);
        // `before` is passed on so requestWindow skips the identity properties the earlier read
        // already holds.
        requests.push_back(requestWindow(id, before));
    }
    for (size_t i = 0; i < reading.size(); ++i) {
        X11ClientWindow window = collectWindow(reading[i], requests[i]);
        // Vanished windows are logged but still stored, unreadable, so lookups return null for
        // them.
        if (!window.readable && isVanishedWindowError(window.readError))
            noteVanished(window.id, "the window list read");
        snapshot->windows.emplace(window.id, std::move(window));
    }

    // The previous snapshot is needed only for the carry-over above and is released here.
    previous_.reset();
    // Frames are resolved only for windows whose state was read; carried ones keep the frame
    // copied with them.
    resolveFrameWindows(*snapshot);
    groupApplications(*snapshot);
    return snapshot;
}

// Sends without waiting; the returned cookies are collected by collectWindow. Geometry and state
// requests go out for every window, identity requests only when `described` is null, since
// collectWindow then copies identity from it.
X11WindowRequest X11WindowSystem::requestWindow(xcb_window_t w, const X11ClientWindow* described) {
    xcb_connection_t* c = connection_.xcb();
    auto atom = [this](Atom a) { return connection_.atom(a); };
    X11WindowRequest k;
    k.described = described;
    k.attributes = xcb_get_window_attributes(c, w);
    k.geometry = xcb_get_geometry(c, w);
    // TranslateCoordinates gives the client's origin in root coordinates even with a frame window
    // between it and the root, whereas GetGeometry's position is relative to the parent.
    k.position = xcb_translate_coordinates(c, w, connection_.root(), 0, 0);
    k.netName = getProperty(c, w, atom(Atom::_NET_WM_NAME), atom(Atom::UTF8_STRING), 1024);
    k.wmName = getProperty(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024);
    k.states = getProperty(c, w, atom(Atom::_NET_WM_STATE), XCB_ATOM_ATOM, 64);
    k.desktop = getProperty(c, w, atom(Atom::_NET_WM_DESKTOP), XCB_ATOM_CARDINAL, 1);
    // WM_STATE has its own property type; its 2 longs are the state and the icon window.
    k.wmState = getProperty(c, w, atom(Atom::WM_STATE), atom(Atom::WM_STATE), 2);
    k.frameExtents = getProperty(c, w, atom(Atom::_NET_FRAME_EXTENTS), XCB_ATOM_CARDINAL, 4);
    // A client-side decorated window drops its shadow when maximised or tiled.
    k.gtkExtents = getProperty(c, w, atom(Atom::_GTK_FRAME_EXTENTS), XCB_ATOM_CARDINAL, 4);
    if (k.described)
        return k;
    k.pid = getProperty(c, w, atom(Atom::_NET_WM_PID), XCB_ATOM_CARDINAL, 1);
    k.wmClass = getProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    k.types = getProperty(c, w, atom(Atom::_NET_WM_WINDOW_TYPE), XCB_ATOM_ATOM, 64);
    k.opacity = getProperty(c, w, atom(Atom::_NET_WM_WINDOW_OPACITY), XCB_ATOM_CARDINAL, 1);
    k.gtkApplicationId =
        getProperty(c, w, atom(Atom::_GTK_APPLICATION_ID), XCB_GET_PROPERTY_TYPE_ANY, 256);
    k.kdeDesktopFile =
        getProperty(c, w, atom(Atom::_KDE_NET_WM_DESKTOP_FILE), XCB_GET_PROPERTY_TYPE_ANY, 256);
    // X-Resource gives the pid as the server knows it, kept apart from the client-written
    // _NET_WM_PID.
    if (connection_.hasResources()) {
        xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        k.clientIds = xcb_res_query_client_ids(c, 1, &spec);
    }
    return k;
}

// Every reply is collected before the readability check, so each cookie requestWindow sent is
// taken exactly once, even for a window that turns out unreadable.
X11ClientWindow X11WindowSystem::collectWindow(xcb_window_t id, X11WindowRequest& k) {
    const xcb_atom_t utf8 = connection_.atom(Atom::UTF8_STRING);
    X11ClientWindow window;
    window.id = id;
    auto attributes = connection_.collect(xcb_get_window_attributes_reply, k.attributes);
    auto geometry = connection_.collect(xcb_get_geometry_reply, k.geometry);
    auto position = connection_.collect(xcb_translate_coordinates_reply, k.position);
    auto netName = connection_.collect(xcb_get_property_reply, k.netName);
    auto wmName = connection_.collect(xcb_get_property_reply, k.wmName);
    auto states = connection_.collect(xcb_get_property_reply, k.states);
    auto windowDesktop = connection_.collect(xcb_get_property_reply, k.desktop);
    auto wmState = connection_.collect(xcb_get_property_reply, k.wmState);
    auto frameExtents = connection_.collect(xcb_get_property_reply, k.frameExtents);
    auto gtkExtents = connection_.collect(xcb_get_property_reply, k.gtkExtents);
    // A described window keeps its identity, types, opacity, resolved identity and lifetime from
    // the earlier read; only geometry and state are new.
    if (const X11ClientWindow* described = k.described) {
        window.identity = described->identity;
        window.types = described->types;
        window.opacity = described->opacity;
        window.describedUntil = described->describedUntil;
        window.resolvedIdentity = described->resolvedIdentity;
    } else {
        auto pid = connection_.collect(xcb_get_property_reply, k.pid);
        auto wmClass = connection_.collect(xcb_get_property_reply, k.wmClass);
        auto types = connection_.collect(xcb_get_property_reply, k.types);
        auto opacity = connection_.collect(xcb_get_property_reply, k.opacity);
        auto gtkApplicationId = connection_.collect(xcb_get_property_reply, k.gtkApplicationId);
        auto kdeDesktopFile = connection_.collect(xcb_get_property_reply, k.kdeDesktopFile);
        // A pid of 0 or above the qint32 range is left unset.
        if (auto value = cardinal(pid); value && *value > 0 && *value <= 0x7FFFFFFF)
            window.identity.pid = static_cast<qint32>(*value);
        if (k.clientIds)
            window.identity.connectionPid =
                clientProcess(connection_.collect(xcb_res_query_client_ids_reply, *k.clientIds));
        // WM_CLASS holds instance and class, each NUL-terminated: "term\0Term\0" splits into
        // "term", "Term" and "". An empty part stays unset.
        const QList<QByteArray> classParts = bytes(wmClass).split('\0');
        if (!classParts.isEmpty() && !classParts.value(0).isEmpty())
            window.identity.wmInstance = QString::fromLatin1(classParts.value(0));
        if (classParts.size() > 1 && !classParts.value(1).isEmpty())
            window.identity.wmClass = QString::fromLatin1(classParts.value(1));
        window.identity.gtkApplicationId = nonEmptyText(gtkApplicationId, utf8);
        window.identity.kdeDesktopFile = nonEmptyText(kdeDesktopFile, utf8);
        for (uint32_t value : cardinals(types))
            window.types.push_back(value);
        if (auto value = cardinal(opacity))
            window.opacity = static_cast<double>(*value) / 4294967295.0;
        window.describedUntil = QDeadlineTimer(descriptionLifetimeMs);
    }

    // All three geometry replies are needed; the error kept is the highest code among them.
    window.readable = attributes && geometry && position;
    if (!window.readable) {
        const int code =
            std::max({attributes.errorCode(), geometry.errorCode(), position.errorCode()});
        window.readError = code;
        return window;
    }
    window.overrideRedirect = attributes->override_redirect != 0;
    window.mapState = attributes->map_state;
    window.client = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
    // Title order: a non-empty _NET_WM_NAME, else WM_NAME even if empty, else an empty
    // _NET_WM_NAME; only when none exists does the title stay unset.
    window.title = nonEmptyText(netName, utf8);
    if (!window.title)
        window.title = text(wmName, utf8);
    if (!window.title)
        window.title = text(netName, utf8);
    for (uint32_t value : cardinals(states))
        window.states.push_back(value);
    window.desktop = cardinal(windowDesktop);
    window.wmState = cardinal(wmState);

    std::vector<uint32_t> net = cardinals(frameExtents);
    std::vector<uint32_t> gtk = cardinals(gtkExtents);
    // Only a full four-value _NET_FRAME_EXTENTS counts as published; a shorter one is zero-padded
    // and leaves the frame for resolveFrameWindows to find.
    window.hasFrameExtents = net.size() == 4;
    net.resize(4, 0);
    gtk.resize(4, 0);
    // Extents are left, right, top, bottom. A client-side decoration's shadow lies inside
    // the client, so the toolkit's extents shrink the visible frame.
    // Any client can write these properties: no true extent exceeds what X can size.
    const auto extent = [](uint32_t value) { return static_cast<int>(std::min(value, 0xFFFFu)); };
    // Each term is capped at 65535 before subtracting. Example: net left 0 and toolkit left 24
    // give inset -24, so the visible frame starts 24 px inside the client.
    window.insets = FrameInsets{extent(net[0]) - extent(gtk[0]), extent(net[1]) - extent(gtk[1]),
                                extent(net[2]) - extent(gtk[2]), extent(net[3]) - extent(gtk[3])};
    // adjusted grows the client by positive insets and shrinks it by negative ones.
    window.frame = window.client.adjusted(-window.insets.left, -window.insets.top,
                                          window.insets.right, window.insets.bottom);
    return window;
}

// Reads the given windows fresh in one batch, outside any snapshot; `described` lets windows it
// holds skip their identity reads. Results follow the order of `ids`, nullopt where a window could
// not be read.
std::vector<std::optional<X11ClientWindow>>
X11WindowSystem::readWindowsNow(const std::vector<xcb_window_t>& ids,
                                const X11DesktopSnapshot* described) {
    std::vector<X11WindowRequest> requests;
    requests.reserve(ids.size());
    for (xcb_window_t id : ids)
        requests.push_back(requestWindow(id, described ? described->window(id) : nullptr));
    X11DesktopSnapshot batch;
    for (size_t i = 0; i < ids.size(); ++i) {
        X11ClientWindow window = collectWindow(ids[i], requests[i]);
        batch.windows.emplace(ids[i], std::move(window));
    }
    // Frame windows are resolved for this batch just as for a snapshot.
    resolveFrameWindows(batch);
    std::vector<std::optional<X11ClientWindow>> windows;
    windows.reserve(ids.size());
    for (xcb_window_t id : ids) {
        const X11ClientWindow* window = batch.window(id);
        windows.push_back(window ? std::optional<X11ClientWindow>(*window) : std::nullopt);
    }
    return windows;
}

void X11WindowSystem::readStates(const std::vector<xcb_window_t>& ids) {
    // Needs snapshot_ to exist. Only readable windows whose state is still unread are fetched, all
    // in one batch.
    X11DesktopSnapshot& s = *snapshot_;
    std::vector<xcb_window_t> unread;
    for (xcb_window_t id : ids)
        if (const X11ClientWindow* window = s.window(id); window && !window->stateRead)
            unread.push_back(id);
    if (unread.empty())
        return;
    std::vector<std::optional<X11ClientWindow>> read = readWindowsNow(unread, &s);
    for (size_t i = 0; i < unread.size(); ++i) {
        // The application index is kept across the replacement, because the fresh read carries
        // none.
        X11ClientWindow& kept = s.windows[unread[i]];
        const int application = kept.application;
        if (read[i]) {
            kept = std::move(*read[i]);
        } else {
            // A window that cannot be read now stays in the map, marked unreadable and logged.
            kept.readable = false; // gone since the window list was read
            noteVanished(unread[i], "the window list read");
        }
        kept.application = application;
        // Marked read either way, so a vanished window is not asked for again in this snapshot.
        kept.stateRead = true;
    }
}

// stateWaves counts the on-demand reads made in this snapshot: the first reads this window's
// application, or the window alone when it has none; from the second on, every unread window goes
// in one batch.
const X11ClientWindow* X11WindowSystem::windowWithState(xcb_window_t id) {
    const X11DesktopSnapshot& s = snapshot();
    const X11ClientWindow* window = s.window(id);
    if (window && !window->stateRead) {
        // A turn that asks about a second application is going through them all (as the
        // desktop pass of a layout run does): the rest are read in the same wave.
        if (snapshot_->stateWaves > 0) {
            std::vector<xcb_window_t> every;
            for (const auto& [each, unused] : s.windows)
                every.push_back(each);
            readStates(every);
        } else if (window->application >= 0) {
            readStates(s.applications[size_t(window->application)].windows);
        } else {
            readStates({id});
        }
        ++snapshot_->stateWaves;
    }
    // Looked up again because readStates may have marked the window unreadable, which then gives
    // null.
    return s.window(id);
}

// Window managers that publish no frame extents: the frame is the root's child that holds
// the client. Walks up all such windows together, one wave per level. Windows carried without
// a read keep the frame found when they were read.
void X11WindowSystem::resolveFrameWindows(X11DesktopSnapshot& snapshot) {
    xcb_connection_t* c = connection_.xcb();
    const xcb_window_t root = connection_.root();
    // Each entry pairs a window with the ancestor reached so far, starting at the window itself.
    std::vector<std::pair<X11ClientWindow*, xcb_window_t>> climbing;
    for (auto& [id, window] : snapshot.windows)
        if (window.readable && window.stateRead && !window.hasFrameExtents)
            climbing.emplace_back(&window, window.id);

    // At most 9 levels are climbed; a window still below the root after that keeps the frame its
    // own extents gave.
    for (int level = 0; level < 9 && !climbing.empty(); ++level) {
        std::vector<xcb_query_tree_cookie_t> trees;
        std::vector<xcb_get_geometry_cookie_t> geometries;
        // A level's tree and geometry requests go out together and are collected in the same
        // order.
        for (const auto& [window, ancestor] : climbing) {
            trees.push_back(xcb_query_tree(c, ancestor));
            geometries.push_back(xcb_get_geometry(c, ancestor));
        }
        std::vector<std::pair<X11ClientWindow*, xcb_window_t>> next;
        for (size_t i = 0; i < climbing.size(); ++i) {
            auto tree = connection_.collect(xcb_query_tree_reply, trees[i]);
            auto geometry = connection_.collect(xcb_get_geometry_reply, geometries[i]);
            X11ClientWindow* window = climbing[i].first;
            if (!tree || !geometry)
                continue; // the frame went away with its client; keep the client's own frame
            if (tree->parent != root) {
                next.emplace_back(window, tree->parent);
                continue;
            }
            // Reaching the root from the window itself means it is a direct child of the root.
            if (climbing[i].second == window->id)
                continue; // not reparented: the client is its own frame
            // The frame's outer size includes its border on both sides: a frame sized 800x600 with
            // border 1 spans 802x602.
            const int border = geometry->border_width;
            const QRect frame(geometry->x, geometry->y, geometry->width + 2 * border,
                              geometry->height + 2 * border);
            // The insets held only the toolkit's part (negated), which is added to the distance
            // from client to frame. Example: client left 110, frame left 100, toolkit left 24
            // (inset -24): new left inset 110 - 100 - 24 = -14.
            const FrameInsets gtkInsets = window->insets; // only the toolkit's part so far
            window->insets =
                FrameInsets{window->client.left() - frame.left() + gtkInsets.left,
                            frame.right() - window->client.right() + gtkInsets.right,
                            window->client.top() - frame.top() + gtkInsets.top,
                            frame.bottom() - window->client.bottom() + gtkInsets.bottom};
            window->frame = window->client.adjusted(-window->insets.left, -window->insets.top,
                                                    window->insets.right, window->insets.bottom);
        }
        climbing = std::move(next);
    }
}

// Walks the client list, then stacking-only ids, so applications are numbered in that order. Each
// readable window's identity is resolved once and cached in resolvedIdentity, which carried
// windows bring along; windows with the same identity id share one application.
void X11WindowSystem::groupApplications(X11DesktopSnapshot& snapshot) {
    std::vector<xcb_window_t> order = snapshot.clients;
    {
        std::unordered_set<xcb_window_t> known(order.begin(), order.end());
        for (xcb_window_t id : snapshot.stacking)
            if (known.insert(id).second)
                order.push_back(id);
    }
    QHash<QString, int> byId;
    std::unordered_set<qint32> usedPids;
    const xcb_atom_t normal = connection_.atom(Atom::_NET_WM_WINDOW_TYPE_NORMAL);
    const xcb_atom_t dialog = connection_.atom(Atom::_NET_WM_WINDOW_TYPE_DIALOG);
    for (xcb_window_t id : order) {
        auto it = snapshot.windows.find(id);
        if (it == snapshot.windows.end() || !it->second.readable)
            continue;
        X11ClientWindow& window = it->second;
        if (!window.resolvedIdentity)
            window.resolvedIdentity = identifier_.identify(window.identity);
        const ApplicationIdentity& identity = *window.resolvedIdentity;
        int index = byId.value(identity.id, -1);
        if (index < 0) {
            index = static_cast<int>(snapshot.applications.size());
            byId.insert(identity.id, index);
            X11Application application;
            application.record.appId = identity.id;
            if (!identity.name.isEmpty())
                application.record.name = identity.name;
            // Each application starts as an accessory with no pid; the loops below give it its pid
            // and role.
            application.record.pid = 0;
            application.record.role = ApplicationRole::Accessory;
            snapshot.applications.push_back(std::move(application));
        }
        X11Application& application = snapshot.applications[static_cast<size_t>(index)];
        window.application = index;
        application.windows.push_back(id);
        // The first window in the walk that has a pid gives the application its pid.
        if (application.record.pid == 0 && window.identity.pid)
            application.record.pid = *window.identity.pid;
        // A window makes its application regular when it has no types or its first type is normal
        // or dialog, and it does not skip the taskbar.
        const bool typeCounts = window.types.empty() || window.types.front() == normal ||
                                window.types.front() == dialog;
        if (typeCounts && !hasState(window, Atom::_NET_WM_STATE_SKIP_TASKBAR))
            application.record.role = ApplicationRole::Regular;
    }
    for (X11Application& application : snapshot.applications) {
        qint32& pid = application.record.pid;
        // An application with no pid, or one whose pid an earlier application already took, gets a
        // synthetic pid computed from its app id.
        if (pid == 0 || usedPids.count(pid))
            pid = syntheticProcessIdentifier(*application.record.appId);
        usedPids.insert(pid);
    }
}

bool X11WindowSystem::onCurrentDesktop(const X11DesktopSnapshot& s,
                                       const X11ClientWindow& window) const {
    // A window with no desktop property counts as on the current desktop, as do all-desktops and
    // sticky windows.
    return !window.desktop || *window.desktop == everyDesktopNumber ||
           *window.desktop == s.currentDesktop || hasState(window, Atom::_NET_WM_STATE_STICKY);
}

bool X11WindowSystem::hasState(const X11ClientWindow& window, Atom state) const {
    return std::find(window.states.begin(), window.states.end(), connection_.atom(state)) !=
           window.states.end();
}

bool X11WindowSystem::minimizePending(const X11DesktopSnapshot& s, const X11ClientWindow& window) {
    // Activating a window the manager has not minimised yet would bring it straight back.
    const auto request = minimizeRequests_.find(window.id);
    // Entries are dropped once the window is minimised or the wait runs out; until then the window
    // counts as still being minimised.
    if (request == minimizeRequests_.end())
        return false;
    if (isMinimized(s, window) || request->second.hasExpired()) {
        minimizeRequests_.erase(request);
        return false;
    }
    return true;
}

bool X11WindowSystem::isMinimized(const X11DesktopSnapshot& s,
                                  const X11ClientWindow& window) const {
    // ICCCM lets a manager mark the windows of hidden desktops iconic too (Openbox does), so
    // where the manager keeps _NET_WM_STATE_HIDDEN only that tells a minimised window from
    // one that is merely on another desktop.
    if (supports(s, Atom::_NET_WM_STATE_HIDDEN))
        return hasState(window, Atom::_NET_WM_STATE_HIDDEN);
    return window.wmState == XCB_ICCCM_WM_STATE_ICONIC;
}

bool X11WindowSystem::supports(const X11DesktopSnapshot& s, Atom hint) const {
    return std::find(s.supported.begin(), s.supported.end(), connection_.atom(hint)) !=
           s.supported.end();
}

std::optional<std::vector<ListedWindow>> X11WindowSystem::windowList() {
    // Built with every state asked for, then any states still unread are read, so each entry is
    // complete.
    const X11DesktopSnapshot& s = snapshot(true);
    if (!s.listReadable)
        return std::nullopt;
    {
        std::vector<xcb_window_t> every;
        for (const auto& [id, window] : s.windows)
            every.push_back(id);
        readStates(every);
    }
    std::vector<ListedWindow> entries;
    entries.reserve(s.stacking.size());
    // The stacking list runs bottom to top, so walking it backwards gives entries from the top
    // down; windows only in the client list are left out.
    for (auto it = s.stacking.rbegin(); it != s.stacking.rend(); ++it) {
        const X11ClientWindow* window = s.window(*it);
        if (!window)
            continue;
        ListedWindow entry;
        if (window->application >= 0) {
            const RunningApplication& application =
                s.applications[static_cast<size_t>(window->application)].record;
            entry.pid = application.pid;
            entry.applicationName = application.name;
        }
        // Frames are given relative to the primary monitor's top-left.
        const QRect frame = window->frame.translated(-s.primaryOrigin);
        entry.frame = WindowBounds{double(frame.x()), double(frame.y()), double(frame.width()),
                                   double(frame.height())};
        entry.layer = layerForWindowTypes(window->types, window->overrideRedirect, connection_);
        entry.id = static_cast<qint64>(window->id);
        entry.title = window->title;
        // Visible needs a viewable map state, no HIDDEN state and the current desktop.
        entry.visible = window->mapState == XCB_MAP_STATE_VIEWABLE &&
                        !hasState(*window, Atom::_NET_WM_STATE_HIDDEN) &&
                        onCurrentDesktop(s, *window);
        // No opacity property means fully opaque.
        entry.opacity = window->opacity.value_or(1.0);
        entry.minimized = isMinimized(s, *window);
        entry.desktop = desktopOf(*window);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<RunningApplication> X11WindowSystem::applications() {
    std::vector<RunningApplication> applications;
    for (const X11Application& application : snapshot().applications)
        applications.push_back(application.record);
    return applications;
}

std::optional<RunningApplication> X11WindowSystem::application(qint32 pid) {
    if (const X11Application* application = snapshot().applicationWithPid(pid))
        return application->record;
    return std::nullopt;
}

WindowRead<std::vector<WindowId>> X11WindowSystem::applicationWindows(qint32 pid) {
    const X11Application* application = snapshot().applicationWithPid(pid);
    // An unknown pid is Unreadable; an application that is found has at least one window, since
    // one is created only when a window joins it.
    if (!application)
        return {WindowFailure::Unreadable, std::nullopt};
    std::vector<WindowId> windows(application->windows.begin(), application->windows.end());
    return {WindowFailure::None, std::move(windows)};
}

const X11ClientWindow* X11WindowSystem::readableWindow(WindowId window) {
    // X window ids are 32-bit, so a larger id names no window.
    if (window > 0xFFFFFFFFu)
        return nullptr;
    return windowWithState(static_cast<xcb_window_t>(window));
}

WindowRead<QString> X11WindowSystem::windowTitle(WindowId id) {
    const X11ClientWindow* window = readableWindow(id);
    if (!window)
        return {WindowFailure::Unreadable, std::nullopt};
    if (!window->title)
        return {WindowFailure::NotSet, std::nullopt};
    return {WindowFailure::None, *window->title};
}

// A window moved by setWindowFrames is answered from its read after the move, measured from the
// origin used then; a window whose read after the move failed gives null without falling back to
// the snapshot. Other windows come from the snapshot with its primary origin.
X11WindowSystem::FrameSource X11WindowSystem::frameSource(WindowId id) {
    if (id <= 0xFFFFFFFFu) {
        const auto moved = moved_.find(static_cast<xcb_window_t>(id));
        if (moved != moved_.end())
            return {moved->second ? &*moved->second : nullptr, movedOrigin_};
    }
    const X11ClientWindow* window = readableWindow(id);
    return {window, window ? snapshot().primaryOrigin : QPoint()};
}

WindowRead<QPointF> X11WindowSystem::windowPosition(WindowId id) {
    const FrameSource source = frameSource(id);
    if (!source.window)
        return {WindowFailure::Unreadable, std::nullopt};
    // The position is relative to the primary monitor's top-left.
    return {WindowFailure::None, QPointF(source.window->frame.topLeft() - source.origin)};
}

WindowRead<QSizeF> X11WindowSystem::windowSize(WindowId id) {
    const FrameSource source = frameSource(id);
    if (!source.window)
        return {WindowFailure::Unreadable, std::nullopt};
    return {WindowFailure::None, QSizeF(source.window->frame.size())};
}

WindowRead<bool> X11WindowSystem::windowMinimized(WindowId id) {
    const X11ClientWindow* window = readableWindow(id);
    if (!window)
        return {WindowFailure::Unreadable, std::nullopt};
    return {WindowFailure::None, isMinimized(*snapshot_, *window)};
}

// Sent to the root with substructure redirect and notify, the route by which the manager receives
// EWMH requests; not flushed here, so callers flush.
void X11WindowSystem::sendClientMessage(xcb_window_t window, Atom type,
                                        std::array<uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = connection_.atom(type);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(connection_.xcb(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// A one-window batch of setWindowFrames.
QCoro::Task<> X11WindowSystem::setWindowFrame(WindowId id, QRectF target) {
    std::vector<WindowFrame> one;
    one.push_back({id, target});
    co_await setWindowFrames(std::move(one));
}

QCoro::Task<> X11WindowSystem::setWindowFrames(std::vector<WindowFrame> frames) {
    struct Move {
        xcb_window_t id = XCB_WINDOW_NONE;
        QRect wanted;
        std::optional<X11ClientWindow> window;
        std::unique_ptr<X11WindowChangeWatch> watch;
        QRect client;  // what is asked of the client window
        QRect current; // the frame before the last request
    };
    std::vector<Move> moves;
    // The origin is taken now and kept as movedOrigin_, so frames read back are measured from the
    // same point as the request.
    const QPoint origin = snapshot().primaryOrigin;
    {
        const QRect extent = snapshot().screensExtent;
        for (const WindowFrame& frame : frames) {
            // Ids beyond 32 bits name no X window and are dropped.
            if (frame.window > 0xFFFFFFFFu)
                continue;
            // A saved frame may come from a file anyone wrote: ask for nothing beyond the
            // screens.
            moves.push_back({static_cast<xcb_window_t>(frame.window),
                             clampFrameToExtent(frame.frame.translated(origin), extent),
                             std::nullopt,
                             nullptr,
                             {},
                             {}});
        }
    }
    // The windows as this turn's snapshot (or a move's read since) has them; only those it
    // does not hold are read. From here on only these windows are read: a whole new snapshot
    // after every answer of the manager would cost a read of every window.
    std::vector<xcb_window_t> asked;
    for (const Move& move : moves)
        asked.push_back(move.id);
    {
        std::vector<xcb_window_t> unread;
        for (Move& move : moves) {
            // Each move's window comes from an earlier move's landed read, else this snapshot
            // (reading state if needed), else one fresh batch for the rest; a landed read that
            // failed leaves the move without a window.
            if (const auto moved = moved_.find(move.id); moved != moved_.end())
                move.window = moved->second;
            else if (const X11ClientWindow* known = windowWithState(move.id))
                move.window = *known;
            else
                unread.push_back(move.id);
        }
        std::vector<std::optional<X11ClientWindow>> read = readWindowsNow(unread);
        // read pairs with unread by position, and moves are walked in the order unread was filled,
        // so the indices line up.
        size_t next = 0;
        for (Move& move : moves)
            if (next < unread.size() && move.id == unread[next])
                move.window = std::move(read[next++]);
        // Windows that could not be read are not moved.
        std::erase_if(moves, [](const Move& move) { return !move.window; });
    }

    // Maximised and fullscreen windows ignore moves, and leaving those states later would
    // restore the old geometry: leave them first.
    auto maximized = [this](const X11ClientWindow& w) {
        return hasState(w, Atom::_NET_WM_STATE_MAXIMIZED_VERT) ||
               hasState(w, Atom::_NET_WM_STATE_MAXIMIZED_HORZ);
    };
    auto fullscreen = [this](const X11ClientWindow& w) {
        return hasState(w, Atom::_NET_WM_STATE_FULLSCREEN);
    };
    std::vector<AwaitedAnswer> leaving;
    for (Move& move : moves) {
        const X11ClientWindow& window = *move.window;
        if (!maximized(window) && !fullscreen(window))
            continue;
        // The watch is made before the request, so no answer can arrive unseen.
        move.watch = std::make_unique<X11WindowChangeWatch>(
            connection_, move.id,
            std::vector<xcb_atom_t>{connection_.atom(Atom::_NET_WM_STATE),
                                    connection_.atom(Atom::_NET_FRAME_EXTENTS)});
        // 0 is the EWMH remove action.
        constexpr uint32_t remove = 0;
        // Only the states the window is in: some managers restore a saved geometry even when
        // asked to leave a state the window is not in.
        if (maximized(window))
            sendClientMessage(move.id, Atom::_NET_WM_STATE,
                              {remove, connection_.atom(Atom::_NET_WM_STATE_MAXIMIZED_VERT),
                               connection_.atom(Atom::_NET_WM_STATE_MAXIMIZED_HORZ), sourcePager,
                               0});
        if (fullscreen(window))
            sendClientMessage(
                move.id, Atom::_NET_WM_STATE,
                {remove, connection_.atom(Atom::_NET_WM_STATE_FULLSCREEN), 0, sourcePager, 0});
        // No wanted frame: these waits end on a change followed by quiet, or on the deadline.
        leaving.push_back({move.watch.get(), move.id, std::nullopt});
    }
    if (!leaving.empty()) {
        connection_.flush();
        // Invalidated because the requests just sent change what the snapshot holds.
        invalidate();
        // Managers restore the saved geometry and redraw the decoration in several steps.
        std::vector<std::optional<X11ClientWindow>> left = co_await settledWindows(leaving);
        size_t next = 0;
        for (Move& move : moves) {
            // left pairs with leaving, which holds only the moves that got a watch, in move order.
            if (move.watch)
                move.window = std::move(left[next++]);
            move.watch.reset();
        }
        std::erase_if(moves, [](const Move& move) { return !move.window; });
    }
    // A window already at the wanted frame is sent no request.
    std::erase_if(moves, [](const Move& move) { return move.window->frame == move.wanted; });

    std::vector<Move*> sending;
    for (Move& move : moves) {
        move.watch = std::make_unique<X11WindowChangeWatch>(connection_, move.id);
        // StaticGravity places the client itself, so the decoration arithmetic stays here and
        // no window manager's reading of the other gravities can shift it.
        const FrameInsets& insets = move.window->insets;
        // The client rectangle is the wanted frame minus the insets. Example: wanted
        // (100,100,800,600) with insets left 1, top 30, right 1, bottom 1 gives client
        // (101,130,798,569).
        move.client = move.wanted.adjusted(insets.left, insets.top, -insets.right, -insets.bottom);
        move.current = move.window->frame;
        sending.push_back(&move);
    }
    // The snapshot outlives the send: a move changes no window's stacking, state or desktop,
    // which is what the caller may read before the answers (to raise the application), and
    // the frames of these windows are answered from their read at the end of the move.
    for (const Move* move : sending)
        moved_.erase(move->id);
    // At most two rounds: the second repeats an unanswered request or sends a corrected one.
    for (int attempt = 0; attempt < 2 && !sending.empty(); ++attempt) {
        std::vector<AwaitedAnswer> awaited;
        for (const Move* move : sending) {
            // Low byte: StaticGravity; bits 8 to 11 say x, y, width and height are all given; bits
            // 12 and up carry the source.
            const uint32_t flags = XCB_GRAVITY_STATIC | (1u << 8) | (1u << 9) | (1u << 10) |
                                   (1u << 11) | (sourcePager << 12);
            const QRect& client = move->client;
            sendClientMessage(move->id, Atom::_NET_MOVERESIZE_WINDOW,
                              {flags, static_cast<uint32_t>(client.x()),
                               static_cast<uint32_t>(client.y()),
                               static_cast<uint32_t>(std::max(1, client.width())),
                               static_cast<uint32_t>(std::max(1, client.height()))});
            awaited.push_back({move->watch.get(), move->id, move->wanted});
        }
        connection_.flush();
        if (afterFramesSentForTesting)
            afterFramesSentForTesting();
        const std::vector<std::optional<X11ClientWindow>> answered =
            co_await settledWindows(std::move(awaited));
        std::vector<Move*> again;
        for (size_t i = 0; i < sending.size(); ++i) {
            Move& move = *sending[i];
            // A window that vanished or reached the wanted frame is done.
            if (!answered[i] || answered[i]->frame == move.wanted)
                continue;
            again.push_back(&move);
            const QRect settled = answered[i]->frame;
            // A manager that has not answered yet gets the same request again. One that
            // answered off target misread gravity or rounded sizes: correct by what is off,
            // once.
            if (settled == move.current)
                continue;
            // Correction by the error: wanted x 100 but settled x 96 moves the client request
            // right by 4; wanted width 800 but settled 790 adds 10 to the client width.
            move.client.translate(move.wanted.x() - settled.x(), move.wanted.y() - settled.y());
            move.client.setWidth(move.client.width() + move.wanted.width() - settled.width());
            move.client.setHeight(move.client.height() + move.wanted.height() - settled.height());
            move.current = settled;
        }
        sending = std::move(again);
    }
    // Read once more, all together and as they are now: the caller's read back of these
    // frames is answered from this instead of a new snapshot of every window.
    std::vector<std::optional<X11ClientWindow>> landed = readWindowsNow(asked);
    invalidate();
    for (size_t i = 0; i < asked.size(); ++i)
        moved_[asked[i]] = std::move(landed[i]);
    movedOrigin_ = origin;
    // Restarting the zero timer makes invalidate run once the event loop has control again.
    expiry_.start();
}

QCoro::Task<std::vector<std::optional<X11ClientWindow>>>
X11WindowSystem::settledWindows(std::vector<AwaitedAnswer> awaited) {
    // Managers answer a move in several steps (a move, then a resize, a redrawn decoration,
    // or the tail of an animation), so one change says little: a frame counts once it is
    // the wanted one, or once it stays unchanged for a moment, or when the wait runs out.
    // Changes that come while another window is awaited are kept by its watch, so awaiting
    // the windows one after another within one deadline awaits them all at once.
    QDeadlineTimer deadline(configureWaitMs);
    // Clamps a wait to what is left of the overall deadline and to at most `atMost`; it gives 0
    // once the deadline has passed.
    auto left = [&deadline](qint64 atMost) {
        return std::chrono::milliseconds(std::clamp<qint64>(deadline.remainingTime(), 0, atMost));
    };
    std::vector<bool> changed(awaited.size());
    for (size_t i = 0; i < awaited.size(); ++i)
        changed[i] = co_await awaited[i].watch->wait(left(configureWaitMs));
    std::vector<std::optional<X11ClientWindow>> settled(awaited.size());
    std::vector<size_t> open(awaited.size());
    for (size_t i = 0; i < open.size(); ++i)
        open[i] = i;
    while (!open.empty()) {
        std::vector<xcb_window_t> ids;
        for (size_t i : open)
            ids.push_back(awaited[i].window);
        std::vector<std::optional<X11ClientWindow>> read = readWindowsNow(ids);
        std::vector<size_t> still;
        for (size_t k = 0; k < open.size(); ++k) {
            const size_t i = open[k];
            // A window is settled when unreadable, at its wanted frame, quiet during the last
            // wait, or out of time. With no wanted frame the comparison never holds, so only quiet
            // or time end it.
            if (!read[k] || read[k]->frame == awaited[i].wanted || !changed[i] ||
                deadline.hasExpired())
                settled[i] = std::move(read[k]);
            else
                still.push_back(i);
        }
        open = std::move(still);
        // One quiet moment for all: a window counts as still when it did not change in it.
        QDeadlineTimer quiet(left(settleQuietMs));
        // Each open window waits at least 1 ms, so after the deadline a last wait and read still
        // happen before the deadline check settles it.
        for (size_t i : open)
            changed[i] = co_await awaited[i].watch->wait(std::chrono::milliseconds(
                std::max<qint64>(1, std::min(quiet.remainingTime(), deadline.remainingTime()))));
    }
    co_return settled;
}

void X11WindowSystem::activate(xcb_window_t window) {
    // The active window is only a hint to the manager; no snapshot is read for it. A snapshot
    // lives for one turn of the event loop, so its time is as fresh as a trip of our own.
    const xcb_window_t current =
        snapshot_ ? snapshot_->activeWindow : xcb_window_t(XCB_WINDOW_NONE);
    // The snapshot's server time is used when it has one; otherwise the connection is asked for
    // it.
    const xcb_timestamp_t time =
        snapshot_ && snapshot_->serverTime ? *snapshot_->serverTime : connection_.serverTime();
    // data holds the source, the timestamp and the currently active window.
    sendClientMessage(window, Atom::_NET_ACTIVE_WINDOW, {sourcePager, time, current, 0, 0});
    // A process that activates once, such as the resident, will again: from now on each
    // snapshot brings the time along. A command that only reads never asks for it.
    stampSnapshots_ = true;
}

void X11WindowSystem::setWindowMinimized(WindowId id, bool minimized) {
    const X11ClientWindow* window = readableWindow(id);
    if (!window)
        return;
    if (minimized) {
        // WM_CHANGE_STATE with IconicState is the ICCCM request to minimise.
        sendClientMessage(window->id, Atom::WM_CHANGE_STATE,
                          {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
        // Recorded so activateApplication does not raise the window before the manager has
        // minimised it.
        minimizeRequests_[window->id] = QDeadlineTimer(minimizeAnswerMs);
    } else {
        minimizeRequests_.erase(window->id);
        // Un-minimising is done by activating the window.
        activate(window->id);
    }
    connection_.flush();
    invalidate();
}

void X11WindowSystem::raiseWindow(WindowId id) {
    // Raising needs nothing read: a window that is gone by now is simply not raised.
    if (id > 0xFFFFFFFFu)
        return;
    const auto window = static_cast<xcb_window_t>(id);
    minimizeRequests_.erase(window);
    // Activating a window on another desktop makes the manager switch to that desktop: such a
    // window is only put on top of its own desktop.
    const X11ClientWindow* described = snapshot_ ? windowWithState(window) : nullptr;
    if (described && !onCurrentDesktop(*snapshot_, *described)) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_.xcb(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    } else {
        activate(window);
    }
    connection_.flush();
    invalidate();
}

void X11WindowSystem::activateApplication(qint32 pid) {
    const X11DesktopSnapshot& s = snapshot();
    const X11Application* application = s.applicationWithPid(pid);
    if (!application)
        return;
    readStates(application->windows);
    std::unordered_set<xcb_window_t> own(application->windows.begin(), application->windows.end());
    std::vector<xcb_window_t> raising; // bottom-most first
    // The stacking list runs bottom to top, so raising fills bottom-most first.
    for (xcb_window_t id : s.stacking) {
        const X11ClientWindow* window = s.window(id);
        // Minimised, about-to-be-minimised and other-desktop windows stay where they are.
        if (window && own.count(id) && !isMinimized(s, *window) && !minimizePending(s, *window) &&
            onCurrentDesktop(s, *window))
            raising.push_back(id);
    }
    if (raising.empty())
        return;
    // Restacking goes through the manager when it supports it, else a direct ConfigureWindow.
    const bool restack = supports(s, Atom::_NET_RESTACK_WINDOW);
    // Raising each to the top from the bottom-most up keeps their relative order.
    for (xcb_window_t id : raising) {
        if (restack) {
            sendClientMessage(id, Atom::_NET_RESTACK_WINDOW,
                              {sourcePager, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
        } else {
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(connection_.xcb(), id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
    }
    // The last one raised, the top-most, gets the focus.
    activate(raising.back());
    connection_.flush();
    invalidate();
}

WindowRead<qint64> X11WindowSystem::windowDesktop(WindowId id) {
    const X11ClientWindow* window = readableWindow(id);
    if (!window)
        return {WindowFailure::Unreadable, {}};
    const std::optional<qint64> desktop = desktopOf(*window);
    if (!desktop)
        return {WindowFailure::NotSet, {}};
    return {WindowFailure::None, *desktop};
}

std::optional<qint64> X11WindowSystem::desktopOf(const X11ClientWindow& window) const {
    if (!window.desktop)
        return std::nullopt;
    // All desktops is reported for the 0xFFFFFFFF value and for sticky windows alike.
    if (*window.desktop == everyDesktopNumber || hasState(window, Atom::_NET_WM_STATE_STICKY))
        return WindowSystem::allDesktops;
    return qint64(*window.desktop);
}

std::optional<qint64> X11WindowSystem::desktopCount() {
    const std::optional<quint32> count = snapshot().desktopCount;
    return count ? std::optional<qint64>(*count) : std::nullopt;
}

void X11WindowSystem::setWindowDesktop(WindowId id, qint64 desktop) {
    const X11ClientWindow* window = readableWindow(id);
    // Requests below allDesktops, or reaching 0xFFFFFFFF, are ignored; allDesktops is sent as
    // 0xFFFFFFFF.
    if (!window || desktop < WindowSystem::allDesktops || desktop >= qint64(everyDesktopNumber))
        return;
    const uint32_t target =
        desktop == WindowSystem::allDesktops ? everyDesktopNumber : uint32_t(desktop);
    sendClientMessage(window->id, Atom::_NET_WM_DESKTOP, {target, sourcePager, 0, 0, 0});
    connection_.flush();
    invalidate();
}

void X11WindowSystem::unhideApplication(qint32 pid) {
    (void)pid; // X11 hides no application; only "show the desktop" hides windows
    // Only when show-the-desktop is on; setting _NET_SHOWING_DESKTOP to 0 ends it.
    if (snapshot().showingDesktop) {
        sendClientMessage(connection_.root(), Atom::_NET_SHOWING_DESKTOP, {0, 0, 0, 0, 0});
        connection_.flush();
        invalidate();
    }
}

} // namespace tavorin
