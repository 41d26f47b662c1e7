/*
 * Reads RandR 1.5 monitors in two halves, so the request can go out with others before any reply
 * is awaited. requestMonitors sends GetMonitors for active monitors only and keeps the cookie;
 * collectMonitors later waits for that reply and turns each monitor into a name atom, a primary
 * flag, a root-space rectangle and its output list; primaryMonitor then picks one from the result.
 * Without RandR 1.5 no cookie is stored, so collectMonitors returns an empty list without any
 * round trip.
 */
#include "platform/x11/X11Monitors.h"

namespace tavorin {

X11MonitorsRequest requestMonitors(X11Connection& connection) {
    X11MonitorsRequest request;
    if (connection.hasRandr15())
        request.cookie = xcb_randr_get_monitors(connection.xcb(), connection.root(), 1);
    return request;
}

std::vector<X11Monitor> collectMonitors(X11Connection& connection, X11MonitorsRequest request) {
    std::vector<X11Monitor> monitors;
    if (!request.cookie)
        return monitors;
    auto reply = connection.collect(xcb_randr_get_monitors_reply, *request.cookie);
    if (!reply)
        return monitors;
    // The output ids are copied into the vector so they outlive the reply they were read from.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        X11Monitor monitor;
        monitor.name = it.data->name;
        monitor.primary = it.data->primary != 0;
        monitor.geometry = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
        monitor.outputs.assign(outputs, outputs + xcb_randr_monitor_info_outputs_length(it.data));
        monitors.push_back(std::move(monitor));
    }
    return monitors;
}

const X11Monitor* primaryMonitor(const std::vector<X11Monitor>& monitors) {
    for (const X11Monitor& monitor : monitors)
        if (monitor.primary)
            return &monitor;
    // With no monitor flagged primary, the first in RandR order stands in, so any non-empty list
    // yields a monitor.
    return monitors.empty() ? nullptr : &monitors.front();
}

} // namespace tavorin
