// What the window engine asks of the desktop: the global window list, the running
// applications, and per-application window reads and writes.
#pragma once

#include "platform/WindowChanges.h"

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

// One window and the outer frame asked of it.
struct WindowFrame {
    WindowId window = 0;
    QRectF frame;
};

// One window of the global window list, front-most first.
struct ListedWindow {
    std::optional<qint32> pid;         // the owning application's process
    std::optional<WindowBounds> frame; // outer frame, top-left space
    std::optional<qint64> layer;       // 0 = ordinary window
    std::optional<QString> applicationName;
    std::optional<qint64> id; // the window's handle (a WindowId)
    std::optional<QString> title;
    std::optional<bool> visible; // shown on the current desktop
    std::optional<double> opacity;
    // Read with the list where the backend can (then `minimized` is set, and `desktop` is what
    // windowDesktop would answer, none where the window names none); otherwise both are asked
    // for window by window.
    std::optional<bool> minimized;
    std::optional<qint64> desktop;
};

// Regular applications have windows the user works in; accessory ones only panels, docks
// and the like; background ones show nothing.
enum class ApplicationRole { Regular, Accessory, Background };

struct RunningApplication {
    qint32 pid = 0;
    std::optional<QString> appId; // the desktop-file id
    std::optional<QString> name;
    ApplicationRole role = ApplicationRole::Regular;
};

// Why a window read gave no value.
enum class WindowFailure {
    None,
    Unreadable, // the window or application is gone or cannot be read
    NotSet,     // the attribute is not set
};

// The answer of a window read. A success without a value means the attribute exists but is
// not of the expected kind.
template <typename T> struct WindowRead {
    WindowFailure failure = WindowFailure::None;
    std::optional<T> value;

    bool ok() const { return failure == WindowFailure::None && value.has_value(); }
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Every top-level window, on screen or not, front-most first; nothing when the list
    // cannot be read at all.
    virtual std::optional<std::vector<ListedWindow>> windowList() = 0;

    virtual std::vector<RunningApplication> applications() = 0;
    virtual std::optional<RunningApplication> application(qint32 pid) = 0;

    // The application's windows in its own stable order (oldest first).
    virtual WindowRead<std::vector<WindowId>> applicationWindows(qint32 pid) = 0;

    virtual WindowRead<QString> windowTitle(WindowId window) = 0;
    virtual WindowRead<QPointF> windowPosition(WindowId window) = 0; // outer frame origin
    virtual WindowRead<QSizeF> windowSize(WindowId window) = 0;      // outer frame size
    virtual WindowRead<bool> windowMinimized(WindowId window) = 0;

    // Places the window's outer frame (decorations included) at `frame`; completes once the
    // move has been made. Results are not reported: callers read the frame back if they care.
    virtual QCoro::Task<> setWindowFrame(WindowId window, QRectF frame) = 0;
    // Places several windows, asked in the given order; completes once every move has been
    // made. A window system that can send them all before awaiting any answer does so, so one
    // slow or silent window does not hold up the others; this one moves them one by one.
    virtual QCoro::Task<> setWindowFrames(std::vector<WindowFrame> frames) {
        for (const WindowFrame& move : frames)
            co_await setWindowFrame(move.window, move.frame);
    }
    // Waits until the frames set since the last call have held, asking again for any size a
    // client undid. Where a frame read back is final, there is nothing to wait for.
    virtual QCoro::Task<> holdFrames() { co_return; }
    virtual void setWindowMinimized(WindowId window, bool minimized) = 0;
    // Makes the window its application's main window and raises it.
    virtual void raiseWindow(WindowId window) = 0;

    // Brings the application forward, keeping the relative order of its windows.
    virtual void activateApplication(qint32 pid) = 0;
    virtual void unhideApplication(qint32 pid) = 0;

    // Virtual desktops, numbered from 0; a window shown on every desktop is on allDesktops.
    // A window system without them answers nothing and moves nothing.
    static constexpr qint64 allDesktops = -1;
    virtual WindowRead<qint64> windowDesktop(WindowId) { return {WindowFailure::NotSet, {}}; }
    virtual std::optional<qint64> desktopCount() { return std::nullopt; }
    // The desktop being shown, where the window system says.
    virtual std::optional<qint64> currentDesktop() { return std::nullopt; }
    // Puts the window on that desktop without showing the desktop (the user's current desktop
    // stays as it is).
    virtual void setWindowDesktop(WindowId, qint64) {}
    // Where a window asked onto a desktop ended, where the desktop says so at once.
    struct DesktopLanding {
        std::optional<qint64> desktop; // nothing: not known yet
        QString reason;                // why it is not on the desktop asked for
    };
    // Puts each window on its desktop, in the order given (ascending: a desktop that is
    // removed while empty is filled before the next one is), and answers for each in turn.
    virtual QCoro::Task<std::vector<DesktopLanding>>
    setWindowDesktops(std::vector<std::pair<WindowId, qint64>> moves) {
        for (const auto& [window, desktop] : moves)
            setWindowDesktop(window, desktop);
        co_return std::vector<DesktopLanding>(moves.size());
    }

    // Whether a frame asked for a window on a desktop not shown waits until that desktop is
    // shown (KWin 6): a window bound for a hidden desktop is placed first, then moved there.
    virtual bool framesWaitForShownDesktop() { return false; }

    // Whether the desktop arranges this window itself (a tiling layout): its frame cannot be
    // set, only its desktop.
    virtual bool windowTiled(WindowId) { return false; }

    // Said at the start and end of a layout run: what windows say about themselves (their
    // application, process and kind) may be taken as read until the run ends, since a run
    // asks about one application after another for a second or more. A window system that
    // reads nothing ahead ignores it.
    virtual void keepWindowDescriptions(bool) {}

    // Where the desktop reports window changes as they happen, if it does; nullptr where they
    // can only be polled for.
    virtual WindowChanges* windowChanges() { return nullptr; }
};

} // namespace tavorin
