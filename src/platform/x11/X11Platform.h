// The X11 services of one session, over one shared connection.
#pragma once

#include "platform/Platform.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11HotkeyService.h"
#include "platform/x11/X11ScreenSource.h"
#include "platform/x11/X11TrustProbe.h"
#include "platform/x11/X11WindowSystem.h"
#include "platform/xdg/DesktopEntryIndex.h"

#include <memory>

namespace tavorin {

class X11Platform {
public:
    X11Platform(std::unique_ptr<X11Connection> connection,
                std::unique_ptr<DesktopEntryIndex> entries);
    ~X11Platform();

    // Every service this object owns; the launcher is set by whoever provides one.
    Platform platform() const;
    void setLauncher(AppLauncher* launcher) { launcher_ = launcher; }

    X11Connection& connection() { return *connection_; }
    X11WindowSystem& windowSystem() { return *windows_; }
    X11ScreenSource& screenSource() { return *screens_; }
    X11TrustProbe& trustProbe() { return *trust_; }
    X11HotkeyService& hotkeys() { return *hotkeys_; }
    DesktopEntryIndex& desktopEntries() { return *entries_; }

private:
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<DesktopEntryIndex> entries_;
    std::unique_ptr<X11WindowSystem> windows_;
    std::unique_ptr<X11ScreenSource> screens_;
    std::unique_ptr<X11TrustProbe> trust_;
    std::unique_ptr<X11HotkeyService> hotkeys_;
    AppLauncher* launcher_ = nullptr;
};

// Connects to `displayName` (empty: $DISPLAY), naming applications from `entries`. Nothing
// when no display can be opened, with the reason in `error`.
std::unique_ptr<X11Platform> makeX11Platform(std::unique_ptr<DesktopEntryIndex> entries,
                                             QString* error = nullptr,
                                             const QString& displayName = QString());

} // namespace tavorin
