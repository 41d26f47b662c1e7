// RandR 1.5 monitors, read in one request that can ride along with other requests.
#pragma once

#include "platform/x11/X11Connection.h"

#include <QRect>

#include <xcb/randr.h>

#include <optional>
#include <vector>

namespace tavorin {

struct X11Monitor {
    xcb_atom_t name = XCB_ATOM_NONE;
    bool primary = false;
    QRect geometry; // root coordinates
    std::vector<xcb_randr_output_t> outputs;
};

struct X11MonitorsRequest {
    std::optional<xcb_randr_get_monitors_cookie_t> cookie;
};

// Sends the request; nothing is sent when the server lacks RandR 1.5.
X11MonitorsRequest requestMonitors(X11Connection& connection);
// The active monitors in RandR order; empty without RandR 1.5 or on failure.
std::vector<X11Monitor> collectMonitors(X11Connection& connection, X11MonitorsRequest request);

// The monitor flagged primary, else the first; nothing for an empty list.
const X11Monitor* primaryMonitor(const std::vector<X11Monitor>& monitors);

} // namespace tavorin
