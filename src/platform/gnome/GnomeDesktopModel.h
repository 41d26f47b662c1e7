// What Tavorin knows of GNOME Shell's desktop, kept current from the extension's documents:
// every window (Wayland and Xwayland alike), the monitors and the workspaces, in the shell's
// own coordinates.
#pragma once

#include "platform/ReportedWindows.h"
#include "platform/WindowSystem.h"

#include <QJsonObject>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tavorin {

struct GnomeWindow {
    WindowId id = 0;
    QString shellId; // Mutter's window id, valid for one shell session
    qint32 pid = 0;
    QString appId; // the shell's application tracking: a desktop-file id, or "window:N"
    QString appName;
    QString gtkAppId;
    QString sandboxedAppId;
    QString wmClass;
    QString wmInstance;
    QString title;
    bool x11 = false;
    QRectF frame; // the shell's global coordinates
    bool minimized = false;
    qint64 workspace = 0; // from 0; -1 on every workspace
    bool normal = true;
    bool dialog = false;
    bool skipTaskbar = false;
    qint64 stacking = 0; // higher is further in front
    quint64 seen = 0;    // order of first report: oldest first
};

struct GnomeMonitor {
    QRectF frame;
    QString connector;
    bool primary = false;
    bool builtIn = false;
};

class GnomeDesktopModel {
public:
    // Takes a full state document: windows missing from it are gone.
    void applyState(const QJsonObject& state);
    // Takes one window's description (an answer to a command); returns its id.
    WindowId applyWindow(const QJsonObject& description);

    // Takes a requested state at once, until the shell's next word on the window: calls made
    // right after the request (activating the application's windows) must not undo it.
    void expectMinimized(WindowId id, bool minimized);

    bool hasState() const { return hasState_; }
    const GnomeWindow* window(WindowId id) const { return windows_.window(id); }
    // Oldest first.
    std::vector<const GnomeWindow*> windows() const { return windows_.windows(); }
    const std::vector<GnomeMonitor>& monitors() const { return monitors_; }
    qint64 workspaceCount() const { return workspaceCount_; }
    qint64 currentWorkspace() const { return currentWorkspace_; }
    bool dynamicWorkspaces() const { return dynamicWorkspaces_; }
    // The origin of Tavorin's top-left space: the primary monitor's top-left corner.
    QPointF origin() const;

private:
    ReportedWindows<GnomeWindow, &GnomeWindow::shellId> windows_;
    std::vector<GnomeMonitor> monitors_;
    qint64 workspaceCount_ = 1;
    qint64 currentWorkspace_ = 0;
    bool dynamicWorkspaces_ = false;
    bool hasState_ = false;
};

} // namespace tavorin
