// The window list, applications and window reads and writes on an X11 desktop run by an EWMH
// window manager.
//
// Reads are served from a snapshot of every client window, built on the first read in a few
// pipelined waves (the root's lists, then every window's attributes in one go, then, only for
// window managers that publish no frame extents, the frame windows), so the number of trips
// to the server does not grow with the number of windows. A window whose description is
// still good (see below) joins a new snapshot without a read: its state is read, with that of
// every window of its application, when the first of them is asked about (with every other
// window's once a second application is asked about in the same snapshot), and every state
// at once for the window list; so a layout application that asks about one application
// after another reads only the windows it places. The snapshot lives until control
// returns to the event loop (a zero timer) or until any write through this object but a move
// (which changes only frames, and answers those from its own read):
// a capture that runs from start to end without yielding sees one consistent desktop, and a
// layout application that waits between steps sees the desktop as it is after each wait.
// `invalidate()` drops it by hand. What a window says about itself rather than its state (its
// class, process, types and opacity) is carried from one snapshot to the next
// for up to a second, or for the length of a layout run, which spares the server most of the
// requests of a rebuild. A move
// ends by reading its windows once more, and their frames are answered from that read for
// the rest of that turn of the event loop, so reading a move back costs no new snapshot.
//
// Applications are the client windows that share a desktop-file id (ApplicationIdentity);
// an application's process identifier is the _NET_WM_PID of its first window in mapping
// order. An application none of whose windows carries a pid, or whose first pid another
// application already has, gets a stable negative identifier derived from its id, so every
// application is reachable through its identifier.
#pragma once

#include "platform/WindowSystem.h"
#include "platform/x11/X11Connection.h"
#include "platform/xdg/ApplicationIdentity.h"

#include <QDeadlineTimer>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <xcb/res.h>

#include <memory>
#include <optional>
#include <unordered_map>

namespace tavorin {

class X11WindowChangeWatch;

// How far the visible frame reaches beyond the client window on each side (negative where a
// client-side decorated window's shadow lies inside the client).
struct FrameInsets {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// One client window as read in a snapshot. Rectangles are in root coordinates.
struct X11ClientWindow {
    xcb_window_t id = XCB_WINDOW_NONE;
    bool readable = false; // false when the window vanished during the read
    // False for a window carried into a snapshot on its description alone: its state (title,
    // frame, states, desktop) is from an earlier read and is read again before any use.
    bool stateRead = true;
    std::optional<QString> title;
    QRect client;
    QRect frame;
    FrameInsets insets;
    bool hasFrameExtents = false;
    WindowIdentityHints identity;
    std::vector<xcb_atom_t> types;
    std::vector<xcb_atom_t> states;
    std::optional<quint32> desktop;
    std::optional<quint32> wmState;
    bool overrideRedirect = false;
    uint8_t mapState = XCB_MAP_STATE_UNMAPPED;
    std::optional<double> opacity;
    int application = -1;          // index into the snapshot's applications
    int readError = 0;             // the X error that made the window unreadable
    QDeadlineTimer describedUntil; // when the class, process, types... must be read again
    std::optional<ApplicationIdentity> resolvedIdentity; // what `identity` names, once found
};

// The requests that read one window, sent before any reply is awaited. With `described` (the
// same window read recently, its description still good) only the window's state is asked for.
struct X11WindowRequest {
    const X11ClientWindow* described = nullptr;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t netName, wmName, pid, wmClass, types, states, desktop, wmState,
        frameExtents, gtkExtents, opacity, gtkApplicationId, kdeDesktopFile;
    std::optional<xcb_res_query_client_ids_cookie_t> clientIds;
};

struct X11Application {
    RunningApplication record;
    std::vector<xcb_window_t> windows; // _NET_CLIENT_LIST order
};

struct X11DesktopSnapshot {
    bool listReadable = false;
    std::vector<xcb_window_t> stacking; // bottom-most first, as the property lists them
    std::vector<xcb_window_t> clients;  // mapping order
    std::unordered_map<xcb_window_t, X11ClientWindow> windows;
    std::vector<X11Application> applications; // order of their first window in `clients`
    std::vector<xcb_atom_t> supported;
    quint32 currentDesktop = 0;
    std::optional<quint32> desktopCount;
    bool showingDesktop = false;
    xcb_window_t activeWindow = XCB_WINDOW_NONE;
    QPoint primaryOrigin; // root coordinates of the primary monitor's top-left corner
    QRect screensExtent;  // root coordinates of the smallest rectangle holding every monitor
    // Waves that read windows' states on demand since the snapshot was built.
    int stateWaves = 0;
    // The server's time as the lists were read, where it was asked for.
    std::optional<xcb_timestamp_t> serverTime;

    const X11ClientWindow* window(xcb_window_t id) const;
    const X11Application* applicationWithPid(qint32 pid) const;
};

class X11WindowSystem : public QObject, public WindowSystem {
    Q_OBJECT
public:
    X11WindowSystem(X11Connection& connection, DesktopEntryIndex& entries,
                    QObject* parent = nullptr);

    std::optional<std::vector<ListedWindow>> windowList() override;
    std::vector<RunningApplication> applications() override;
    std::optional<RunningApplication> application(qint32 pid) override;
    WindowRead<std::vector<WindowId>> applicationWindows(qint32 pid) override;
    WindowRead<QString> windowTitle(WindowId window) override;
    WindowRead<QPointF> windowPosition(WindowId window) override;
    WindowRead<QSizeF> windowSize(WindowId window) override;
    WindowRead<bool> windowMinimized(WindowId window) override;
    QCoro::Task<> setWindowFrame(WindowId window, QRectF frame) override;
    // Sends every window's request before awaiting any answer, then awaits all answers
    // within one shared wait.
    QCoro::Task<> setWindowFrames(std::vector<WindowFrame> frames) override;
    void setWindowMinimized(WindowId window, bool minimized) override;
    void raiseWindow(WindowId window) override;
    void activateApplication(qint32 pid) override;
    void unhideApplication(qint32 pid) override;
    WindowRead<qint64> windowDesktop(WindowId window) override;
    std::optional<qint64> desktopCount() override;
    void setWindowDesktop(WindowId window, qint64 desktop) override;
    WindowChanges* windowChanges() override { return &changes_; }
    void keepWindowDescriptions(bool keep) override;

    // The current snapshot, built if there is none; with `everyState`, one built now reads
    // every window's state in the same wave.
    const X11DesktopSnapshot& snapshot(bool everyState = false);
    void invalidate() {
        if (snapshot_)
            previous_ = std::move(snapshot_);
        moved_.clear();
    }

    // Called between the read of the root's lists and the read of the windows, so tests can
    // make a window vanish at the worst moment.
    std::function<void()> afterListReadForTesting;
    // Called once the move requests of a group are sent and before any answer is awaited.
    std::function<void()> afterFramesSentForTesting;

    // How long a move waits for the window manager's answer before reading the frame back.
    static constexpr int configureWaitMs = 300;
    // How long a request to minimise keeps the window from being activated while the
    // manager has not answered it.
    static constexpr int minimizeAnswerMs = 1000;
    // How long a window must stay unchanged before its frame counts as settled.
    static constexpr int settleQuietMs = 50;
    // How long a window's class, process, types and the like are taken as read, and how long
    // at most while a layout run keeps them.
    static constexpr int descriptionLifetimeMs = 1000;
    static constexpr int descriptionKeptMs = 60000;

private:
    // A window whose answer from the manager is awaited, and the frame asked of it, if any.
    struct AwaitedAnswer {
        X11WindowChangeWatch* watch = nullptr;
        xcb_window_t window = XCB_WINDOW_NONE;
        std::optional<QRect> wanted;
    };
    // The windows once the manager has answered the requests about them, in the same order;
    // nullopt for a window that is gone. All share one wait: a window that never answers
    // delays the others by no more than that wait.
    QCoro::Task<std::vector<std::optional<X11ClientWindow>>>
    settledWindows(std::vector<AwaitedAnswer> awaited);
    std::unique_ptr<X11DesktopSnapshot> buildSnapshot(bool everyState);
    X11WindowRequest requestWindow(xcb_window_t window, const X11ClientWindow* described = nullptr);
    X11ClientWindow collectWindow(xcb_window_t window, X11WindowRequest& request);
    // Windows as they are now, read apart from the snapshot in one wave (where a new snapshot
    // would read every window); nullopt for each that cannot be read. With `described`, the
    // windows it holds have only their state read.
    std::vector<std::optional<X11ClientWindow>>
    readWindowsNow(const std::vector<xcb_window_t>& windows,
                   const X11DesktopSnapshot* described = nullptr);
    // Reads the state of those of these windows the snapshot carries unread, in one wave.
    void readStates(const std::vector<xcb_window_t>& windows);
    // The snapshot's window with its state read, and that of its application's windows.
    const X11ClientWindow* windowWithState(xcb_window_t window);
    void resolveFrameWindows(X11DesktopSnapshot& snapshot);
    void groupApplications(X11DesktopSnapshot& snapshot);
    const X11ClientWindow* readableWindow(WindowId window);
    // Where a moved window's frame is read: the last move's own read of it, if any.
    struct FrameSource {
        const X11ClientWindow* window = nullptr;
        QPoint origin;
    };
    FrameSource frameSource(WindowId window);
    bool isMinimized(const X11DesktopSnapshot& s, const X11ClientWindow& window) const;
    bool supports(const X11DesktopSnapshot& s, Atom hint) const;
    // Whether this process asked to minimise the window and the manager has not done so yet.
    bool minimizePending(const X11DesktopSnapshot& s, const X11ClientWindow& window);
    bool hasState(const X11ClientWindow& window, Atom state) const;
    // The desktop as windowDesktop answers it; none where the window names none.
    std::optional<qint64> desktopOf(const X11ClientWindow& window) const;
    // Shown on the desktop the user looks at: on it, on every desktop, or with no desktop.
    bool onCurrentDesktop(const X11DesktopSnapshot& s, const X11ClientWindow& window) const;
    void sendClientMessage(xcb_window_t window, Atom type, std::array<uint32_t, 5> data);
    void activate(xcb_window_t window);
    void noteVanished(xcb_window_t window, const char* request);
    void watchClientList();

    X11Connection& connection_;
    ApplicationIdentifier identifier_;
    std::unique_ptr<X11DesktopSnapshot> snapshot_;
    std::unordered_map<xcb_window_t, QDeadlineTimer> minimizeRequests_;
    std::unique_ptr<X11DesktopSnapshot> previous_; // the last one dropped, for its descriptions
    // The windows of the last move, read once more at its end (nullopt: gone), and the
    // primary monitor's origin then. Their frames are answered from here, until control
    // returns to the event loop or anything is written, without a new snapshot.
    std::unordered_map<xcb_window_t, std::optional<X11ClientWindow>> moved_;
    QPoint movedOrigin_;
    QTimer expiry_;
    // Whether each snapshot asks for the server's time (see activate()).
    bool stampSnapshots_ = false;
    // Descriptions held for a layout run, with a bound in case the run never says it ended.
    std::optional<QDeadlineTimer> descriptionsKept_;
    WindowChanges changes_;
};

// Window-list layer of a window: 0 for ordinary windows, the usual stacking level otherwise.
qint64 layerForWindowTypes(const std::vector<xcb_atom_t>& types, bool overrideRedirect,
                           const X11Connection& connection);

} // namespace tavorin
