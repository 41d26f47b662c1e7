/*
 * Decides whether an EWMH window manager runs that Tavorin can work with, and reads its name.
 * ewmhWindowManagerRuns sends the root's _NET_SUPPORTING_WM_CHECK and _NET_SUPPORTED reads
 * together, then confirms the check window points back at itself, then requires three hints in the
 * supported list. windowManagerName follows the same check property to the manager's window and
 * reads its _NET_WM_NAME. The probe opens a fresh connection that dispatches no events for each
 * question.
 */
#include "platform/x11/X11TrustProbe.h"

#include "platform/x11/X11Connection.h"

#include <algorithm>

namespace tavorin {

bool ewmhWindowManagerRuns(X11Connection& connection) {
    xcb_connection_t* c = connection.xcb();
    const xcb_window_t root = connection.root();
    auto checkCookie = xcb_get_property(c, 0, root, connection.atom(Atom::_NET_SUPPORTING_WM_CHECK),
                                        XCB_ATOM_WINDOW, 0, 1);
    // 1 << 16 longs lets the supported list hold up to 65536 atoms.
    auto supportedCookie = xcb_get_property(c, 0, root, connection.atom(Atom::_NET_SUPPORTED),
                                            XCB_ATOM_ATOM, 0, 1u << 16);
    auto check = connection.collect(xcb_get_property_reply, checkCookie);
    auto supported = connection.collect(xcb_get_property_reply, supportedCookie);
    // The check property must hold exactly one 4-byte window id; anything else, or a failed read,
    // means no conforming manager.
    if (!check || !supported || xcb_get_property_value_length(check.get()) != 4)
        return false;
    const xcb_window_t wmWindow = *static_cast<xcb_window_t*>(xcb_get_property_value(check.get()));

    // A stale property outlives a crashed window manager: the check window must exist and
    // point at itself.
    auto selfCookie = xcb_get_property(
        c, 0, wmWindow, connection.atom(Atom::_NET_SUPPORTING_WM_CHECK), XCB_ATOM_WINDOW, 0, 1);
    auto self = connection.collect(xcb_get_property_reply, selfCookie);
    if (!self || xcb_get_property_value_length(self.get()) != 4 ||
        *static_cast<xcb_window_t*>(xcb_get_property_value(self.get())) != wmWindow)
        return false;

    // Format 32 is needed to read the value as 32-bit atoms; its byte length divided by 4 is the
    // atom count.
    if (supported->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const auto* end = atoms + xcb_get_property_value_length(supported.get()) / 4;
    // All three are required: a manager that lacks any one of them fails the probe.
    for (Atom required :
         {Atom::_NET_CLIENT_LIST_STACKING, Atom::_NET_ACTIVE_WINDOW, Atom::_NET_MOVERESIZE_WINDOW})
        if (std::find(atoms, end, connection.atom(required)) == end)
            return false;
    return true;
}

QString windowManagerName(X11Connection& connection) {
    xcb_connection_t* c = connection.xcb();
    auto check = connection.collect(
        xcb_get_property_reply,
        xcb_get_property(c, 0, connection.root(), connection.atom(Atom::_NET_SUPPORTING_WM_CHECK),
                         XCB_ATOM_WINDOW, 0, 1));
    // Without a check window there is no name, and the empty string is returned.
    if (!check || xcb_get_property_value_length(check.get()) != 4)
        return {};
    const xcb_window_t wmWindow = *static_cast<xcb_window_t*>(xcb_get_property_value(check.get()));
    // Up to 256 longs (1 KiB) of the name are read, and only as UTF8_STRING; a name stored with
    // another type returns no value bytes, so the result is empty.
    auto name =
        connection.collect(xcb_get_property_reply,
                           xcb_get_property(c, 0, wmWindow, connection.atom(Atom::_NET_WM_NAME),
                                            connection.atom(Atom::UTF8_STRING), 0, 256));
    if (!name)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()))
        .trimmed();
}

X11TrustProbe::X11TrustProbe(QString displayName, QObject* parent)
    : TrustProbe(parent), displayName_(std::move(displayName)) {}

bool X11TrustProbe::canManageWindows() const {
    X11Connection::Options options;
    options.dispatchEvents = false;
    // A separate connection per call shares nothing with the main one, and with event dispatch off
    // it delivers no events; a connection that cannot be opened counts as no manager.
    auto connection = X11Connection::open(displayName_, options, nullptr);
    return connection && ewmhWindowManagerRuns(*connection);
}

} // namespace tavorin
