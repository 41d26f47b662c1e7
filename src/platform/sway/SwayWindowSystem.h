// Windows, applications and workspaces of a Sway (or i3) desktop, read from the compositor's
// tree and moved with its commands.
//
// Reads come from one snapshot of the tree and outputs, taken on the first read and dropped
// when control returns to the event loop or after any write, as on X11. Frames are the outer
// frames (title bar and borders included) in top-left space, whose origin is the stand-in
// primary output's top-left corner (primarySwayOutput).
//
// Desktops are the numbered workspaces: workspace N is desktop N - 1, a sticky window is on
// every desktop, and a window on a named workspace (or in the scratchpad) has no desktop.
// Sway has no minimised state: every window reads as not minimised and minimising does
// nothing. Tiled windows keep their place in the tiling layout; only their desktop moves.
#pragma once

#include "platform/WindowSystem.h"
#include "platform/sway/SwayIpc.h"
#include "platform/sway/SwayOutputs.h"
#include "platform/sway/SwayTree.h"
#include "platform/xdg/ApplicationIdentity.h"

#include <QTimer>

#include <chrono>
#include <optional>
#include <unordered_map>

namespace tavorin {

class SwayWindowSystem : public WindowSystem {
public:
    // Whether a client can still undo a size the compositor's tree already shows (Sway, whose
    // layout waits for its clients), or not (i3, which lays windows out at once).
    enum class SizeChanges { Final, MayBeUndone };

    SwayWindowSystem(SwayIpc& ipc, DesktopEntryIndex& entries,
                     TitleBarPlacement titleBar = TitleBarPlacement::AboveRect,
                     SizeChanges sizes = SizeChanges::MayBeUndone);

    std::optional<std::vector<ListedWindow>> windowList() override;
    std::vector<RunningApplication> applications() override;
    std::optional<RunningApplication> application(qint32 pid) override;
    WindowRead<std::vector<WindowId>> applicationWindows(qint32 pid) override;
    WindowRead<QString> windowTitle(WindowId window) override;
    WindowRead<QPointF> windowPosition(WindowId window) override;
    WindowRead<QSizeF> windowSize(WindowId window) override;
    WindowRead<bool> windowMinimized(WindowId window) override;
    QCoro::Task<> setWindowFrame(WindowId window, QRectF frame) override;
    QCoro::Task<> setWindowFrames(std::vector<WindowFrame> frames) override;
    QCoro::Task<> holdFrames() override;
    void setWindowMinimized(WindowId window, bool minimized) override;
    void raiseWindow(WindowId window) override;
    void activateApplication(qint32 pid) override;
    void unhideApplication(qint32 pid) override;
    WindowRead<qint64> windowDesktop(WindowId window) override;
    std::optional<qint64> desktopCount() override;
    void setWindowDesktop(WindowId window, qint64 desktop) override;
    // The tiling layout places this window; its frame cannot be set.
    bool windowTiled(WindowId window) override;
    WindowChanges* windowChanges() override { return &changes_; }

    // Drops the snapshot, so the next read asks the compositor again.
    void invalidate();

    // How long setWindowFrame waits for the tree to show the new frame.
    static constexpr int landingTimeoutMs = 1000;
    // How long after a new size its client gets to undo it (longer than sway's 200 ms wait
    // for a slow client), how many times a size that was undone is asked again, and how old a
    // size may be and still be held.
    static constexpr int sizeSettleMs = 300;
    static constexpr int sizeRetries = 2;
    static constexpr int sizeHoldLimitSeconds = 60;

private:
    struct Application {
        RunningApplication record;
        std::vector<qint64> windows; // oldest first
    };
    struct SizeToHold {
        WindowFrame move;
        std::chrono::steady_clock::time_point asked;
    };
    struct Snapshot {
        SwayTree tree;
        QPoint origin; // the stand-in primary output's top-left, in layout coordinates
        std::vector<Application> applications;
        std::unordered_map<qint64, int> applicationOfWindow;
    };

    const Snapshot* snapshot();
    const SwayWindow* window(WindowId id);
    const Application* findApplication(qint32 pid);
    bool run(const QString& command);
    enum class Placing {
        Landed,     // the tree shows the frame
        SizeUndone, // the tree shows the frame's place, at the window's earlier size
        NotMade,    // gone, tiled, refused, or elsewhere after landingTimeoutMs (logged)
    };
    // Sets a floating window's frame and waits until the tree shows it.
    QCoro::Task<Placing> placeWindow(WindowId window, QRectF frame);
    // Sway's command for the workspace the window is on, if it can be named safely.
    static std::optional<QString> workspaceTarget(const SwayWindow& window);

    SwayIpc& ipc_;
    ApplicationIdentifier identifier_;
    TitleBarPlacement titleBar_;
    SizeChanges sizes_;
    std::vector<SizeToHold> sizesToHold_;
    std::optional<Snapshot> snapshot_;
    QTimer expiry_;
    WindowChanges changes_;
};

} // namespace tavorin
