// What the window engine asks of the desktop: the global window list, the running
// applications, and per-application window reads and writes.
#pragma once

#include <QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace tavorin {

// An opaque handle to one live top-level window (the client window id on X11).
using WindowId = quint64;

// Each field may be missing, as in any window-server dictionary; capture decides what a
// missing field means.
struct WindowBounds {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
};

// One entry of the global window list, front-most first.
struct WindowListEntry {
    std::optional<qint32> ownerPid;
    std::optional<WindowBounds> bounds; // outer frame, top-left space
    std::optional<qint64> layer;        // 0 = ordinary window
    std::optional<QString> ownerName;
    std::optional<qint64> windowNumber;
    std::optional<QString> name;
    std::optional<bool> isOnscreen;
    std::optional<double> alpha;
};

constexpr int ActivationPolicyRegular = 0;
constexpr int ActivationPolicyAccessory = 1;

struct RunningApplication {
    qint32 processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    int activationPolicy = ActivationPolicyRegular;
};

// The answer of a window read: `error` 0 is success. A success without a value means the
// attribute exists but is not of the expected kind.
template <typename T> struct WindowRead {
    int error = 0;
    std::optional<T> value;

    bool ok() const { return error == 0 && value.has_value(); }
};

constexpr int WindowReadFailure = -25200; // the window or application cannot be read
constexpr int WindowReadNoValue = -25212; // the attribute is not set

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Every top-level window, on screen or not, front-most first; nothing when the list
    // cannot be read at all.
    virtual std::optional<std::vector<WindowListEntry>> windowList() = 0;

    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> runningApplication(qint32 pid) = 0;

    // The application's windows in its own stable order (oldest first).
    virtual WindowRead<std::vector<WindowId>> applicationWindows(qint32 pid) = 0;

    virtual WindowRead<QString> windowTitle(WindowId window) = 0;
    virtual WindowRead<QPointF> windowPosition(WindowId window) = 0; // outer frame origin
    virtual WindowRead<QSizeF> windowSize(WindowId window) = 0;      // outer frame size
    virtual WindowRead<bool> windowMinimized(WindowId window) = 0;

    // Places the window's outer frame (decorations included) at `frame`; completes once the
    // move has been made. Results are not reported: callers read the frame back if they care.
    virtual QCoro::Task<> setWindowFrame(WindowId window, QRectF frame) = 0;
    virtual void setWindowMinimized(WindowId window, bool minimized) = 0;
    // Makes the window its application's main window and raises it.
    virtual void raiseWindow(WindowId window) = 0;

    // Brings the application forward, keeping the relative order of its windows.
    virtual void activateApplication(qint32 pid) = 0;
    virtual void unhideApplication(qint32 pid) = 0;

    // Virtual desktops, numbered from 0; a window shown on every desktop is on allDesktops.
    // A window system without them answers nothing and moves nothing.
    static constexpr qint64 allDesktops = -1;
    virtual WindowRead<qint64> windowDesktop(WindowId) { return {WindowReadNoValue, {}}; }
    virtual std::optional<qint64> desktopCount() { return std::nullopt; }
    // Puts the window on that desktop without showing the desktop (the user's current desktop
    // stays as it is).
    virtual void setWindowDesktop(WindowId, qint64) {}
};

} // namespace tavorin
