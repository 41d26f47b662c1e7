/*
 * Wraps an IPC session opened as for Sway together with an optional X11 connection: windows,
 * screens, trust and display events go to the IPC session, hotkeys are grabbed over X11 when a
 * connection exists, and the IPC session's reconnected signal is passed on.
 */
#include "platform/I3Session.h"

#include "platform/sway/SwaySession.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11HotkeyService.h"
#include "support/Log.h"

#include <QCoreApplication>

namespace tavorin {

I3Session::I3Session(std::unique_ptr<DesktopSession> ipcSession, std::unique_ptr<X11Connection> x11)
    : ipc_(std::move(ipcSession)), x11_(std::move(x11)) {
    if (x11_)
        hotkeys_ = std::make_unique<X11HotkeyService>(*x11_);
    // Relayed so that those listening to this session register again when the IPC session
    // reconnects.
    connect(ipc_.get(), &DesktopSession::reconnected, this, &DesktopSession::reconnected);
}

// The grabs go before the connection they were made on.
I3Session::~I3Session() {
    hotkeys_.reset();
}

// Windows through i3's socket, hotkeys grabbed from the X server i3 runs on.
DesktopAccess I3Session::accessHere(bool windowsReachable) const {
    // The IPC session's full report is the base; only its hotkey fields are replaced.
    DesktopAccess access = ipc_->access(windowsReachable);
    access.hotkeysBindable = x11_ != nullptr;
    access.hotkeysReason =
        x11_ ? QCoreApplication::translate("I3Session", "grabbed from the X server")
             : QCoreApplication::translate("I3Session", "no X display to grab them on");
    if (windowsReachable && !x11_)
        access.help = QCoreApplication::translate(
            "I3Session", "Layout hotkeys need the X display i3 runs on (DISPLAY).");
    return access;
}

HotkeyService& I3Session::hotkeys() {
    if (hotkeys_)
        return *hotkeys_;
    // Without an X connection the IPC session's own hotkey service answers.
    return ipc_->hotkeys();
}

QCoro::Task<OpenedDesktop> openI3Session(QString socketPath, QString displayName) {
    OpenedDesktop opened = co_await openSwaySession(std::move(socketPath));
    if (!opened.session)
        co_return opened;
    QString error;
    std::unique_ptr<X11Connection> x11 = X11Connection::open(displayName, &error);
    // A missing display is only logged; the session still opens, without X hotkeys.
    if (!x11)
        logLine(QStringLiteral("I3Session: No X display for layout hotkeys (%1)").arg(error),
                LogPriority::warning);
    co_return OpenedDesktop{std::make_unique<I3Session>(std::move(opened.session), std::move(x11)),
                            QString()};
}

} // namespace tavorin
