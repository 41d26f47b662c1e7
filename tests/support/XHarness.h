// A private X server (Xvfb) for one test, optionally with a window manager, torn down with
// the object. Several harnesses can run at once: each server takes a free display number.
#pragma once

#include "ChildProcess.h"

#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavorin::test {

// Polls `condition` while the event loop keeps running, until it holds or `timeoutMs` passes.
// Conditions check X state with a round trip; nothing here waits for a fixed time.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

class XHarness {
public:
    struct Options {
        QSize screenSize{1920, 1080};
        // The window manager's command line; empty for none.
        QStringList windowManager{QStringLiteral("openbox"), QStringLiteral("--sm-disable")};
    };

    XHarness();
    explicit XHarness(Options options);
    ~XHarness();
    XHarness(const XHarness&) = delete;
    XHarness& operator=(const XHarness&) = delete;

    // Starts the server and the window manager and waits until both answer.
    bool start();
    QString errorText() const { return error_; }

    // ":N"
    QString display() const { return display_; }
    // The environment for programs that should run on this server: DISPLAY, a private
    // XDG_CONFIG_HOME and XDG_DATA_HOME, and XDG_DATA_DIRS pointing at dataDirectory().
    QProcessEnvironment environment() const;
    // Where tests put applications/<id>.desktop files.
    QString dataDirectory() const;

    // The harness's own connection, for checks.
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const;

    // Starts the window manager later (or again after stopWindowManager()).
    bool startWindowManager(const QStringList& command);
    void stopWindowManager();
    // SIGKILL: the manager leaves its properties behind and answers nothing any more.
    void killWindowManager();
    bool windowManagerRunning() const;
    // What the window manager wrote to standard error, for failure messages.
    QString windowManagerOutput() const;

    // Ends the X server, as if it crashed.
    void killServer();
    // Ends the server and starts a new one on the same display (and the window manager again,
    // if there was one), as when a session's X server restarts; or the two halves of it.
    bool restartServer();
    void stopServer();
    bool startServerAgain();

    // Sets a RandR monitor with `xrandr --setmonitor`; `output` "none" gives a monitor without
    // outputs. A name starting with "*" makes it primary.
    bool setMonitor(const QString& name, const QRect& geometry, const QString& output);
    bool runXrandr(const QStringList& arguments);

    // Root property reads, with a round trip each.
    std::vector<xcb_window_t> clientList() const;
    std::optional<uint32_t> cardinalProperty(xcb_window_t window, const char* name) const;
    std::vector<uint32_t> cardinalsProperty(xcb_window_t window, const char* name,
                                            xcb_atom_t type = XCB_ATOM_CARDINAL) const;
    xcb_atom_t internAtom(const char* name) const;
    bool windowExists(xcb_window_t window) const;

    // Waits until the window manager manages `window` (it is in _NET_CLIENT_LIST) and, unless
    // `expectFrameExtents` is false, has published its frame extents.
    bool waitForManaged(xcb_window_t window, bool expectFrameExtents = true, int timeoutMs = 10000);
    bool waitForGone(xcb_window_t window, int timeoutMs = 5000);
    // The window manager's outer frame of `window` in root coordinates (client + extents).
    std::optional<QRect> rootFrame(xcb_window_t window) const;

    // Switches the current desktop (as a pager would) and waits until it changed.
    bool switchDesktop(uint32_t desktop);

private:
    bool windowManagerManages();
    // Starts Xvfb (on `display`, or a free display when empty) and connects to it.
    bool startServer(const QString& display);

    Options options_;
    QTemporaryDir home_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    xcb_connection_t* connection_ = nullptr;
    QString display_;
    QString error_;
};

} // namespace tavorin::test
