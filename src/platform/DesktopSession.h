// The desktop Tavorin runs on, opened once at start: an X11 window manager, Sway or i3 over
// their IPC socket, KWin through its scripting interface, or GNOME Shell through Tavorin's
// extension. Every manager works through the
// services it hands out, whichever desktop answers them.
#pragma once

#include "platform/Platform.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace tavorin {

class DisplayEvents;
class HotkeyService;
class ScreenSource;
class TrustProbe;
class WindowSystem;

class DesktopSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopSession() override = default;

    // "X11", "Sway", "i3", "KWin" or "GNOME": how the log and the command line name this desktop.
    virtual QString desktopName() const = 0;
    virtual WindowSystem& windows() = 0;
    virtual ScreenSource& screens() = 0;
    virtual TrustProbe& trust() = 0;
    virtual HotkeyService& hotkeys() = 0;
    virtual DisplayEvents& displayEvents() = 0;
    // Where layout hotkeys are bound on this desktop, as the settings page tells the user,
    // e.g. "grabbed from the X server".
    virtual QString hotkeyBinding() const = 0;
    // Whether the desktop can be reached now (false while a lost connection is retried).
    virtual bool available() const { return true; }

    // The services for the managers, with the given launcher.
    Platform platform(AppLauncher* launcher = nullptr) {
        return Platform{&windows(), launcher, &screens(), &trust(), &hotkeys()};
    }

Q_SIGNALS:
    // The desktop came back after a lost connection: registrations are to be made again.
    void reconnected();
};

struct OpenedDesktop {
    std::unique_ptr<DesktopSession> session;
    QString error; // why there is none
};

} // namespace tavorin
