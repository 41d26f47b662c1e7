/*
 * Builds the X11 services of one session over one shared connection and hands them out together as
 * a Platform. Members are built in declaration order, so connection_ and entries_ exist before the
 * window system, screen source and hotkey service take references to them; the trust probe keeps
 * only the display name and opens its own connections. makeX11Platform opens the display first and
 * builds nothing when that fails.
 */
#include "platform/x11/X11Platform.h"

#include "platform/GuiServices.h"

namespace tavorin {

X11Platform::X11Platform(std::unique_ptr<X11Connection> connection,
                         std::unique_ptr<DesktopEntryIndex> entries)
    : connection_(std::move(connection)), entries_(std::move(entries)),
      windows_(std::make_unique<X11WindowSystem>(*connection_, *entries_)),
      screens_(std::make_unique<X11ScreenSource>(*connection_)),
      trust_(std::make_unique<X11TrustProbe>(connection_->displayName())),
      hotkeys_(std::make_unique<X11HotkeyService>(*connection_)) {
    // Tavorin becomes active when one of its own windows gets the focus, which only a GUI
    // application has.
    if (const GuiServices& gui = guiServices(); gui.watchActivation) {
        X11TrustProbe* trust = trust_.get();
        gui.watchActivation(trust, [trust] { Q_EMIT trust->applicationBecameActive(); });
    }
}

// Defaulted here, members go in reverse order, so the services holding a reference to the
// connection are destroyed before it.
X11Platform::~X11Platform() = default;

Platform X11Platform::platform() const {
    Platform platform;
    platform.windows = windows_.get();
    platform.screens = screens_.get();
    platform.trust = trust_.get();
    platform.hotkeys = hotkeys_.get();
    platform.launcher = launcher_;
    return platform;
}

std::unique_ptr<X11Platform> makeX11Platform(std::unique_ptr<DesktopEntryIndex> entries,
                                             QString* error, const QString& displayName) {
    auto connection = X11Connection::open(displayName, error);
    if (!connection)
        return nullptr;
    return std::make_unique<X11Platform>(std::move(connection), std::move(entries));
}

} // namespace tavorin
