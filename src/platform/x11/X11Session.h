// A desktop on an X server with an EWMH window manager: the X11 services over one connection,
// kept on the display when the server goes away and comes back.
#pragma once

#include "platform/DesktopSession.h"
#include "platform/x11/X11DisplayEvents.h"
#include "platform/x11/X11DisplayKeeper.h"
#include "platform/x11/X11Platform.h"

namespace tavorin {

class X11Session final : public DesktopSession {
    Q_OBJECT
public:
    explicit X11Session(std::unique_ptr<X11Platform> x11);
    ~X11Session() override;

    QString desktopName() const override { return QStringLiteral("X11"); }
    WindowSystem& windows() override { return x11_->windowSystem(); }
    ScreenSource& screens() override { return x11_->screenSource(); }
    TrustProbe& trust() override { return x11_->trustProbe(); }
    HotkeyService& hotkeys() override { return x11_->hotkeys(); }
    DisplayEvents& displayEvents() override { return *displayEvents_; }
    bool available() const override { return keeper_->displayAvailable(); }

    X11Platform& x11() { return *x11_; }

protected:
    DesktopAccess accessHere(bool windowsReachable) const override;

private:
    std::unique_ptr<X11Platform> x11_;
    std::unique_ptr<X11DisplayEvents> displayEvents_;
    std::unique_ptr<X11DisplayKeeper> keeper_;
};

// The report on an X11 desktop with that window manager (empty: it tells no name).
DesktopAccess x11DesktopAccess(const QString& windowManager, bool windowsReachable,
                               bool serverAnswers);

// Opens `displayName` (empty: $DISPLAY), naming applications from `entries`.
OpenedDesktop openX11Session(std::unique_ptr<DesktopEntryIndex> entries,
                             const QString& displayName = QString());

} // namespace tavorin
