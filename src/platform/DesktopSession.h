// The desktop Tavorin runs on, opened once at start: an X11 window manager, Sway or i3 over
// their IPC socket, KWin through its scripting interface, or GNOME Shell through Tavorin's
// extension. Every manager works through the
// services it hands out, whichever desktop answers them.
#pragma once

#include "platform/DesktopAccessSource.h"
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

class DesktopSession : public QObject, public DesktopAccessSource {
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
    // Whether the desktop can be reached now (false while a lost connection is retried).
    virtual bool available() const { return true; }

    DesktopAccess access(bool windowsReachable) const final {
        DesktopAccess report = accessHere(windowsReachable);
        report.setup = setup_;
        report.setupNotice = setupNotice_;
        return report;
    }
    // What start-up found and did to set this desktop up, and what the user is to be told once.
    void setSetup(QString setup, QString notice) {
        setup_ = std::move(setup);
        setupNotice_ = std::move(notice);
    }

    // The services for the managers, with the given launcher.
    Platform platform(AppLauncher* launcher = nullptr) {
        return Platform{&windows(), launcher, &screens(), &trust(), &hotkeys(), this};
    }

Q_SIGNALS:
    // The desktop came back after a lost connection: registrations are to be made again.
    void reconnected();

protected:
    // The report without the set-up.
    virtual DesktopAccess accessHere(bool windowsReachable) const = 0;

private:
    QString setup_;
    QString setupNotice_;
};

struct OpenedDesktop {
    std::unique_ptr<DesktopSession> session;
    QString error;         // why there is none
    QString setup{};       // what start-up found and did to set the desktop up, when it had to
    QString setupNotice{}; // what the user is to be told once about that set-up
};

} // namespace tavorin
