/*
 * Ties the X11 platform to the desktop-session interface. It owns the platform together with a
 * display-event source and a keeper that watch the same connection, and re-emits the connection's
 * reconnected signal as its own. accessHere asks the window manager's name only while the display
 * is available and hands it to x11DesktopAccess, which turns the flags into the translated report.
 * openX11Session returns an OpenedDesktop holding either the session or the error text from
 * opening the display.
 */
#include "platform/x11/X11Session.h"

#include "platform/x11/X11TrustProbe.h"

#include <QCoreApplication>

namespace tavorin {

X11Session::X11Session(std::unique_ptr<X11Platform> x11)
    : x11_(std::move(x11)), displayEvents_(std::make_unique<X11DisplayEvents>(x11_->connection())),
      // A restarted X server: the services reconnect to it, and calls fail while it is gone.
      keeper_(std::make_unique<X11DisplayKeeper>(x11_->connection())) {
    // Signal-to-signal connection: every reconnect of the shared connection is emitted again by
    // the session itself.
    connect(&x11_->connection(), &X11Connection::reconnected, this, &DesktopSession::reconnected);
}

X11Session::~X11Session() = default;

DesktopAccess X11Session::accessHere(bool windowsReachable) const {
    // While the display is unavailable no request is made, and the report is built with an empty
    // manager name and no hotkeys.
    const QString manager = available() ? windowManagerName(x11_->connection()) : QString();
    return x11DesktopAccess(manager, windowsReachable, available());
}

DesktopAccess x11DesktopAccess(const QString& windowManager, bool windowsReachable,
                               bool serverAnswers) {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("X11Session", text);
    };
    DesktopAccess access;
    // An empty manager name gives the plain label; a name such as "wm" gives "X11 (wm)".
    access.desktop = windowManager.isEmpty() ? QStringLiteral("X11")
                                             : QStringLiteral("X11 (%1)").arg(windowManager);
    access.windowsReachable = windowsReachable;
    access.windowsReason = windowsReachable
                               ? tr("through the window manager")
                               : tr("no window manager that follows the EWMH standard answers");
    // Hotkeys depend only on whether the server answers, not on the window manager.
    access.hotkeysBindable = serverAnswers;
    access.hotkeysReason =
        serverAnswers ? tr("grabbed from the X server") : tr("the X server does not answer");
    access.helpSection = QStringLiteral("x11");
    // Only an unreachable window manager gets an action, which opens the "x11" help section.
    if (windowsReachable) {
        access.help = tr("Nothing to set up: Tavorin works with this window manager.");
    } else {
        access.help = tr("Tavorin needs a window manager that follows the EWMH standard.");
        access.action = DesktopAction::OpenHelp;
        access.actionLabel = tr("Show What Tavorin Needs");
    }
    return access;
}

OpenedDesktop openX11Session(std::unique_ptr<DesktopEntryIndex> entries,
                             const QString& displayName) {
    OpenedDesktop opened;
    if (auto x11 = makeX11Platform(std::move(entries), &opened.error, displayName))
        opened.session = std::make_unique<X11Session>(std::move(x11));
    return opened;
}

} // namespace tavorin
