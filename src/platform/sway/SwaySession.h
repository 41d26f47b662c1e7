// A Sway (or i3) desktop: every service over one IPC connection to the compositor's socket.
// When the connection is lost the session retries it every second; while it is down the
// desktop is unavailable, and once it is back the hotkeys are to be registered again.
#pragma once

#include "platform/DesktopSession.h"
#include "platform/sway/SwayDisplayEvents.h"
#include "platform/sway/SwayHotkeyService.h"
#include "platform/sway/SwayIpc.h"
#include "platform/sway/SwayScreenSource.h"
#include "platform/sway/SwayTrustProbe.h"
#include "platform/sway/SwayWindowSystem.h"
#include "platform/xdg/DesktopEntryIndex.h"

#include <QTimer>

#include <memory>

namespace tavorin {

class SwaySession final : public DesktopSession {
    Q_OBJECT
public:
    // `ipc` is open; `name` is "Sway" or "i3".
    SwaySession(std::unique_ptr<SwayIpc> ipc, QString name);
    ~SwaySession() override;

    QString desktopName() const override { return name_; }
    WindowSystem& windows() override { return *windows_; }
    ScreenSource& screens() override { return *screens_; }
    TrustProbe& trust() override { return *trust_; }
    HotkeyService& hotkeys() override { return *hotkeys_; }
    DisplayEvents& displayEvents() override { return *displayEvents_; }
    bool available() const override { return ipc_->isOpen(); }

    SwayIpc& ipc() { return *ipc_; }

    SwayWindowSystem& swayWindows() { return *windows_; }

    static constexpr int retryIntervalMs = 1000;

protected:
    DesktopAccess accessHere(bool windowsReachable) const override;

private:
    void retry();

    std::unique_ptr<SwayIpc> ipc_;
    QString name_;
    std::unique_ptr<DesktopEntryIndex> entries_;
    std::unique_ptr<SwayWindowSystem> windows_;
    std::unique_ptr<SwayScreenSource> screens_;
    std::unique_ptr<SwayTrustProbe> trust_;
    std::unique_ptr<SwayHotkeyService> hotkeys_;
    std::unique_ptr<SwayDisplayEvents> displayEvents_;
    QTimer retry_;
};

// The compositor's name from its get_version reply: "Sway", or "i3" for i3 (which names no
// variant).
QString swayDesktopName(const QJsonObject& version);

// Opens the desktop at `socketPath` (empty: SWAYSOCK, else I3SOCK); no session, with the
// reason, when no compositor answers there.
QCoro::Task<OpenedDesktop> openSwaySession(QString socketPath = QString());

} // namespace tavorin
