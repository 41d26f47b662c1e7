/*
 * Turns RandR notifications on the root window into per-display change reports.
 * registerReconfigurationCallback selects the events and takes a first snapshot of monitor
 * placement and output connection states. handleEvent, fed by the connection's eventReceived
 * signal, reads a fresh placement, compares it with the last one through displayChanges and emits
 * displayReconfigured once per difference. Output-change notifies are also flagged Added or
 * Removed against the remembered connection state. After a reconnect, a selection held on the old
 * server is made again on the new one.
 */
#include "platform/x11/X11DisplayEvents.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Monitors.h"

#include "platform/GuiServices.h"

#include <xcb/randr.h>

namespace tavorin {

namespace {

// Any of these notifies leads to a placement comparison; a CRTC change arrives as an
// XCB_RANDR_NOTIFY with a CRTC subcode and is handled by the fallthrough at the end of
// handleEvent.
constexpr uint16_t changeMask = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE;

} // namespace

std::vector<std::pair<quint32, quint32>> displayChanges(const DisplayPlacement& before,
                                                        const DisplayPlacement& after) {
    std::vector<std::pair<quint32, quint32>> changes;
    // Each identifier in before yields at most one entry, and the chain puts a move ahead of a
    // resize: before {7: (0,0 1920x1080)} and after {7: (1920,0 1280x1024)} give only (7, Moved).
    for (const auto& [id, frame] : before) {
        const auto now = after.find(id);
        if (now == after.end())
            changes.emplace_back(id, DisplayEvents::Removed);
        else if (now->second.topLeft() != frame.topLeft())
            changes.emplace_back(id, DisplayEvents::Moved);
        else if (now->second.size() != frame.size())
            changes.emplace_back(id, 0u);
    }
    // An identifier gets Added only when it is absent from before, so no identifier appears twice
    // in the result.
    for (const auto& [id, frame] : after) {
        if (!before.contains(id))
            changes.emplace_back(id, DisplayEvents::Added);
    }
    // Identifiers are unique in the list, so sorting the pairs orders them by identifier alone.
    std::sort(changes.begin(), changes.end());
    return changes;
}

X11DisplayEvents::X11DisplayEvents(X11Connection& connection, QObject* parent)
    : DisplayEvents(parent), connection_(connection) {
    connect(&connection_, &X11Connection::eventReceived, this, &X11DisplayEvents::handleEvent);
    // A new server has no selection of ours: watch its displays as the old one's were.
    connect(&connection_, &X11Connection::reconnected, this, [this] {
        // Only a selection that was active on the old server is renewed. registered_ is cleared
        // first because registerReconfigurationCallback returns early while it is set.
        if (!registered_)
            return;
        registered_ = false;
        registerReconfigurationCallback();
    });
    watchQtScreens();
}

X11DisplayEvents::~X11DisplayEvents() {
    removeReconfigurationCallback();
}

int X11DisplayEvents::registerReconfigurationCallback() {
    if (registered_)
        return 0;
    // An event base of 0 stands for RandR being absent; this is reported as 1.
    if (connection_.randrEventBase() == 0)
        return 1;
    auto error = connection_.check(
        xcb_randr_select_input_checked(connection_.xcb(), connection_.root(), changeMask));
    if (error)
        return error->error_code;
    // The snapshots are taken only after the selection succeeds, so the first event is compared
    // against the state at registration time.
    registered_ = true;
    placement_ = readPlacement();
    outputConnected_ = readOutputConnections();
    return 0;
}

void X11DisplayEvents::removeReconfigurationCallback() {
    if (!registered_)
        return;
    registered_ = false;
    // A dead connection fails every request, so the deselect is sent only while the connection is
    // alive.
    if (connection_.isAlive()) {
        xcb_randr_select_input(connection_.xcb(), connection_.root(), 0);
        connection_.flush();
    }
}

void X11DisplayEvents::watchQtScreens() {
    const GuiServices& gui = guiServices();
    if (!gui.watchScreens)
        return;
    qtScreensWatched_ = true;
    // When GuiServices offers a screen watcher, Qt's screen signals drive screenParametersChanged,
    // and handleEvent no longer emits it for RandR screen changes.
    gui.watchScreens(this, [this] { Q_EMIT screenParametersChanged(); });
}

void X11DisplayEvents::handleEvent(const xcb_generic_event_t* event) {
    if (!registered_ || connection_.randrEventBase() == 0)
        return;
    // The top bit of response_type marks an event sent by another client through SendEvent;
    // masking it lets such events match like those from the server.
    const uint8_t type = event->response_type & 0x7f;
    if (type == connection_.randrEventBase() + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
        compareWithLastPlacement();
        // Where Qt watches the screens itself its signals stand for this one.
        if (!qtScreensWatched_)
            Q_EMIT screenParametersChanged();
        return;
    }
    if (type != connection_.randrEventBase() + XCB_RANDR_NOTIFY)
        return;
    const auto* notify = reinterpret_cast<const xcb_randr_notify_event_t*>(event);
    // Added applies only to an output that was unknown or known as disconnected, and Removed only
    // to one known as connected; anything else reports flags 0. The map is updated either way.
    if (notify->subCode == XCB_RANDR_NOTIFY_OUTPUT_CHANGE) {
        const xcb_randr_output_change_t& change = notify->u.oc;
        const bool connected = change.connection == XCB_RANDR_CONNECTION_CONNECTED;
        const auto known = outputConnected_.find(change.output);
        quint32 flags = 0;
        if (connected && (known == outputConnected_.end() || !known->second))
            flags = Added;
        else if (!connected && known != outputConnected_.end() && known->second)
            flags = Removed;
        outputConnected_[change.output] = connected;
        Q_EMIT displayReconfigured(change.output, flags);
    }
    // Every other notify subtype, CRTC changes included, only leads to a placement comparison.
    compareWithLastPlacement();
}

void X11DisplayEvents::compareWithLastPlacement() {
    DisplayPlacement now = readPlacement();
    const auto changes = displayChanges(placement_, now);
    placement_ = std::move(now);
    for (const auto& [id, flags] : changes)
        Q_EMIT displayReconfigured(id, flags);
}

DisplayPlacement X11DisplayEvents::readPlacement() {
    DisplayPlacement placement;
    for (const X11Monitor& monitor : collectMonitors(connection_, requestMonitors(connection_))) {
        // The same identifier the screens list gives the monitor.
        const quint32 id = monitor.outputs.empty() ? monitor.name : monitor.outputs.front();
        placement.emplace(id, monitor.geometry);
    }
    return placement;
}

std::map<quint32, bool> X11DisplayEvents::readOutputConnections() {
    std::map<quint32, bool> connected;
    auto resources = connection_.collect(
        xcb_randr_get_screen_resources_current_reply,
        xcb_randr_get_screen_resources_current(connection_.xcb(), connection_.root()));
    if (!resources)
        return connected;
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    // All output-info requests go out before the first collect, so a single wait covers them.
    // Outputs whose info reply fails are left out of the map.
    std::vector<xcb_randr_get_output_info_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.push_back(
            xcb_randr_get_output_info(connection_.xcb(), outputs[i], resources->config_timestamp));
    for (int i = 0; i < count; ++i) {
        auto info =
            connection_.collect(xcb_randr_get_output_info_reply, cookies[static_cast<size_t>(i)]);
        if (info)
            connected[outputs[i]] = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
    }
    return connected;
}

} // namespace tavorin
