/*
 * Reports the screens as RandR 1.5 monitors using two batches of requests, so each batch costs one
 * round trip rather than one per monitor. The first batch fetches the monitor list and the
 * configuration timestamp; the second asks, for every monitor, the text of its name atom, its
 * first output's info and that output's EDID, and all replies are then collected in the same
 * order. Frames are converted to a bottom-left origin measured from the primary monitor, which is
 * placed first.
 */
#include "platform/x11/X11ScreenSource.h"

#include "platform/x11/Edid.h"
#include "platform/x11/X11Monitors.h"

#include <xcb/randr.h>

namespace tavorin {

namespace {

constexpr uint32_t edidLongs = 128; // 512 bytes: the base block and three extensions

// Moves the origin to the primary's top-left, then flips y so it grows upward from the primary's
// bottom edge. Example: primary 1920x1080 at (0,0), monitor 1280x1024 at (1920,56): shifted y is
// 56, and the new y is 1080 - (56 + 1024) = 0.
QRectF bottomLeftFrame(const QRect& monitor, const QRect& primary) {
    const QRect shifted = monitor.translated(-primary.topLeft());
    return QRectF(shifted.x(), primary.height() - (shifted.y() + shifted.height()), shifted.width(),
                  shifted.height());
}

} // namespace

// Matching is by prefix, so numbered connectors such as eDP-1 or LVDS1 count; any other name, an
// empty one included, is external.
bool isBuiltInConnector(const QString& connector) {
    return connector.startsWith(QLatin1String("eDP")) ||
           connector.startsWith(QLatin1String("LVDS")) ||
           connector.startsWith(QLatin1String("DSI"));
}

X11ScreenSource::X11ScreenSource(X11Connection& connection) : connection_(connection) {}

std::vector<Screen> X11ScreenSource::screens() {
    std::vector<Screen> screens;
    // A connection that is down yields no screens at all, not the root-window fallback.
    if (!connection_.isAlive())
        return screens;
    xcb_connection_t* c = connection_.xcb();

    // Wave 1: monitors, and the configuration timestamp output queries need. The current
    // resources come from the server's cache; GetScreenResources would probe the hardware.
    X11MonitorsRequest monitorsRequest = requestMonitors(connection_);
    std::optional<xcb_randr_get_screen_resources_current_cookie_t> resourcesCookie;
    if (connection_.hasRandr15())
        resourcesCookie = xcb_randr_get_screen_resources_current(c, connection_.root());
    std::vector<X11Monitor> monitors = collectMonitors(connection_, monitorsRequest);
    // XCB_CURRENT_TIME stays when the resources reply fails; the output-info requests then still
    // go out with it.
    xcb_timestamp_t configTime = XCB_CURRENT_TIME;
    if (resourcesCookie) {
        auto resources =
            connection_.collect(xcb_randr_get_screen_resources_current_reply, *resourcesCookie);
        if (resources)
            configTime = resources->config_timestamp;
    }

    // No RandR 1.5, a failed reply or no active monitor: the root window's full size is the single
    // screen, and since it starts at the origin it needs no flip.
    if (monitors.empty()) {
        const xcb_screen_t* root = connection_.screen();
        Screen screen;
        screen.number = 0;
        screen.name = QStringLiteral("Screen");
        screen.frame = QRectF(0, 0, root->width_in_pixels, root->height_in_pixels);
        screens.push_back(screen);
        return screens;
    }

    // Primary first, then RandR order.
    const X11Monitor* primary = primaryMonitor(monitors);
    // stable_partition keeps RandR order among the others; it moves elements, so the primary is
    // taken again from the front rather than through the old pointer.
    std::stable_partition(monitors.begin(), monitors.end(),
                          [primary](const X11Monitor& m) { return &m == primary; });
    primary = &monitors.front();

    // Wave 2: names, first outputs and their EDID.
    struct Cookies {
        xcb_get_atom_name_cookie_t name;
        std::optional<xcb_randr_get_output_info_cookie_t> output;
        std::optional<xcb_randr_get_output_property_cookie_t> edid;
    };
    // cookies[i] belongs to monitors[i]; the collecting loop below relies on that pairing by
    // index.
    std::vector<Cookies> cookies;
    for (const X11Monitor& monitor : monitors) {
        Cookies k;
        k.name = xcb_get_atom_name(c, monitor.name);
        // A monitor with no output gets no output or EDID request, and its connector falls back to
        // the monitor name.
        if (!monitor.outputs.empty()) {
            k.output = xcb_randr_get_output_info(c, monitor.outputs.front(), configTime);
            k.edid = xcb_randr_get_output_property(c, monitor.outputs.front(),
                                                   connection_.atom(Atom::EDID), XCB_ATOM_ANY, 0,
                                                   edidLongs, 0, 0);
        }
        cookies.push_back(k);
    }
    for (size_t i = 0; i < monitors.size(); ++i) {
        const X11Monitor& monitor = monitors[i];
        Screen screen;
        auto name = connection_.collect(xcb_get_atom_name_reply, cookies[i].name);
        const QString monitorName =
            name ? QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                     xcb_get_atom_name_name_length(name.get()))
                 : QString();
        QString connector = monitorName;
        if (cookies[i].output) {
            auto output = connection_.collect(xcb_randr_get_output_info_reply, *cookies[i].output);
            if (output)
                connector = QString::fromUtf8(
                    reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                    xcb_randr_get_output_info_name_length(output.get()));
        }
        std::optional<QString> edidName;
        if (cookies[i].edid) {
            auto edid = connection_.collect(xcb_randr_get_output_property_reply, *cookies[i].edid);
            // EDID is used only as 8-bit data; a missing property, another format or a parse that
            // yields nothing leaves the RandR monitor name.
            if (edid && edid->format == 8) {
                const QByteArrayView data(
                    reinterpret_cast<const char*>(xcb_randr_get_output_property_data(edid.get())),
                    xcb_randr_get_output_property_data_length(edid.get()));
                if (auto info = parseEdid(data))
                    edidName = info->monitorName;
            }
        }
        screen.number =
            monitor.outputs.empty() ? quint32(monitor.name) : quint32(monitor.outputs.front());
        screen.name = edidName.value_or(monitorName);
        screen.builtIn = isBuiltInConnector(connector);
        // Every frame is relative to the primary, so the primary's own frame begins at (0,0).
        screen.frame = bottomLeftFrame(monitor.geometry, primary->geometry);
        screens.push_back(screen);
    }
    return screens;
}

} // namespace tavorin
