#include "platform/x11/X11Session.h"

namespace tavorin {

X11Session::X11Session(std::unique_ptr<X11Platform> x11)
    : x11_(std::move(x11)), displayEvents_(std::make_unique<X11DisplayEvents>(x11_->connection())),
      // A restarted X server: the services reconnect to it, and calls fail while it is gone.
      keeper_(std::make_unique<X11DisplayKeeper>(x11_->connection())) {
    connect(&x11_->connection(), &X11Connection::reconnected, this, &DesktopSession::reconnected);
}

X11Session::~X11Session() = default;

OpenedDesktop openX11Session(const QString& displayName) {
    OpenedDesktop opened;
    if (auto x11 = makeX11Platform(&opened.error, displayName))
        opened.session = std::make_unique<X11Session>(std::move(x11));
    return opened;
}

} // namespace tavorin
