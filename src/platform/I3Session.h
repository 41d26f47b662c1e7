// i3 on X11: windows, workspaces and outputs through i3's IPC socket, as on Sway, and layout
// hotkeys grabbed from the X server. i3 binds keys only from its configuration file (its IPC
// has no bindsym), while any key it has not taken is free to grab, as on any X11 desktop.
#pragma once

#include "platform/DesktopSession.h"

#include <memory>

namespace tavorin {

class X11Connection;
class X11HotkeyService;

class I3Session final : public DesktopSession {
    Q_OBJECT
public:
    I3Session(std::unique_ptr<DesktopSession> ipcSession, std::unique_ptr<X11Connection> x11);
    ~I3Session() override;

    QString desktopName() const override { return ipc_->desktopName(); }
    WindowSystem& windows() override { return ipc_->windows(); }
    ScreenSource& screens() override { return ipc_->screens(); }
    TrustProbe& trust() override { return ipc_->trust(); }
    HotkeyService& hotkeys() override;
    DisplayEvents& displayEvents() override { return ipc_->displayEvents(); }
    bool available() const override { return ipc_->available(); }

protected:
    DesktopAccess accessHere(bool windowsReachable) const override;

private:
    std::unique_ptr<DesktopSession> ipc_;
    std::unique_ptr<X11Connection> x11_;
    std::unique_ptr<X11HotkeyService> hotkeys_;
};

// Opens i3 at `socketPath` with the X display `displayName` (empty: $DISPLAY) for its hotkeys.
// Without the display, hotkeys are refused as unavailable and everything else works.
QCoro::Task<OpenedDesktop> openI3Session(QString socketPath, QString displayName = QString());

} // namespace tavorin
