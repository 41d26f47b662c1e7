// A private desktop (Xvfb + openbox) with Tavorin's X11 services connected to it.
#pragma once

#include "TestClient.h"
#include "XHarness.h"
#include "platform/x11/X11Platform.h"
#include "platform/xdg/DesktopEntryIndex.h"

#include <QTest>

#include <memory>

namespace tavorin::test {

struct X11Desktop {
    explicit X11Desktop(XHarness::Options options = {}) : harness(std::move(options)) {}

    bool start() {
        if (!harness.start())
            return false;
        QString error;
        platform =
            makeX11Platform(std::make_unique<GioDesktopEntryIndex>(), &error, harness.display());
        return platform != nullptr;
    }

    X11WindowSystem& windows() { return platform->windowSystem(); }

    // A new client process, already started.
    TestClient& client() {
        clients.push_back(std::make_unique<TestClient>(harness.environment()));
        if (!clients.back()->start())
            qWarning("test client did not start");
        return *clients.back();
    }

    // Opens a window and waits until the window manager manages it.
    std::optional<xcb_window_t> open(TestClient& client, const ClientWindowSpec& spec) {
        auto window = client.open(spec);
        if (!window) {
            qWarning("the test client did not open a window");
            return std::nullopt;
        }
        const bool framed = spec.type != QLatin1String("dock") && !spec.minimized;
        if (!harness.waitForManaged(*window, framed)) {
            qWarning("window 0x%x was not managed (wm running %d, %d clients, %d extents, exists "
                     "%d): %s",
                     *window, int(harness.windowManagerRunning()), int(harness.clientList().size()),
                     int(harness.cardinalsProperty(*window, "_NET_FRAME_EXTENTS").size()),
                     int(harness.windowExists(*window)), qPrintable(harness.windowManagerOutput()));
            return std::nullopt;
        }
        windows().invalidate();
        return window;
    }

    // Waits until the manager names the window as the active one.
    bool becomesActive(xcb_window_t window) {
        return waitUntil([&] {
            return harness.cardinalsProperty(harness.root(), "_NET_ACTIVE_WINDOW",
                                             XCB_ATOM_WINDOW) == std::vector<uint32_t>{window};
        });
    }

    std::optional<ListedWindow> entry(xcb_window_t window) {
        windows().invalidate();
        auto list = windows().windowList();
        if (!list)
            return std::nullopt;
        for (const ListedWindow& e : *list)
            if (e.id == qint64(window))
                return e;
        return std::nullopt;
    }

    // The frame window the manager reparented the client into (the top-level ancestor).
    std::optional<xcb_window_t> frameWindow(xcb_window_t window) {
        xcb_connection_t* c = harness.connection();
        xcb_window_t current = window;
        for (int level = 0; level < 8; ++level) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
            if (!tree)
                return std::nullopt;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == harness.root())
                break;
            current = parent;
        }
        return current;
    }

    // The frame window's geometry: an independent account of the outer frame.
    std::optional<QRect> frameWindowRect(xcb_window_t window) {
        const auto frame = frameWindow(window);
        if (!frame)
            return std::nullopt;
        xcb_connection_t* c = harness.connection();
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, *frame), nullptr);
        if (!geometry)
            return std::nullopt;
        const QRect rect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                         geometry->height + 2 * geometry->border_width);
        free(geometry);
        return rect;
    }

    // Whether the frame is shown. Openbox animates minimising by shrinking the still-mapped
    // frame, and hides it once the animation is over.
    bool frameMapped(xcb_window_t window) {
        const auto frame = frameWindow(window);
        if (!frame)
            return false;
        xcb_connection_t* c = harness.connection();
        auto* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *frame), nullptr);
        const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        free(attributes);
        return mapped;
    }

    XHarness harness;
    std::unique_ptr<X11Platform> platform;
    std::vector<std::unique_ptr<TestClient>> clients;
};

} // namespace tavorin::test
