// Tavorin's services on KWin (Wayland), all over one resident KWin script.
#pragma once

#include "platform/DesktopSession.h"
#include "platform/ReportingTrustProbe.h"
#include "platform/ScreenListEvents.h"
#include "platform/kwin/KWinBridge.h"
#include "platform/kwin/KWinHotkeyService.h"
#include "platform/kwin/KWinScreenSource.h"
#include "platform/kwin/KWinWindowSystem.h"
#include "platform/xdg/DesktopEntryIndex.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <memory>

namespace tavorin {

// KWin on Wayland. When KWin leaves the bus (a restart or a crash) the session is unavailable
// until it returns; then the script is loaded again and reconnected() says so (window ids are
// new).
class KWinSession final : public DesktopSession {
    Q_OBJECT

public:
    KWinSession(QDBusConnection bus, std::unique_ptr<DesktopEntryIndex> entries);

    QString desktopName() const override { return QStringLiteral("KWin"); }
    KWinWindowSystem& windows() override { return *windows_; }
    KWinScreenSource& screens() override { return *screens_; }
    ReportingTrustProbe& trust() override { return trust_; }
    KWinHotkeyService& hotkeys() override { return *hotkeys_; }
    ScreenListEvents& displayEvents() override { return *displayEvents_; }
    bool available() const override { return trust_.canManageWindows(); }

    KWinBridge& bridge() { return bridge_; }

    // Loads the script and waits for its first report of the desktop.
    QCoro::Task<bool> start(QString* error);

protected:
    DesktopAccess accessHere(bool windowsReachable) const override;

private:
    QCoro::Task<> reconnect();

    std::unique_ptr<DesktopEntryIndex> entries_;
    KWinBridge bridge_;
    std::unique_ptr<KWinWindowSystem> windows_;
    std::unique_ptr<KWinScreenSource> screens_;
    std::unique_ptr<ScreenListEvents> displayEvents_;
    std::unique_ptr<KWinHotkeyService> hotkeys_;
    ReportingTrustProbe trust_; // while its resident script reports
    QDBusServiceWatcher kwinWatch_;
    bool reconnecting_ = false;
};

struct OpenedKWinSession {
    std::unique_ptr<KWinSession> session;
    QString error;
};

// KWin on `bus`, or none (with the reason) when KWin is not on the bus or does not run
// Tavorin's script. Entries default to the installed desktop entries.
QCoro::Task<OpenedKWinSession> startKWinSession(QDBusConnection bus,
                                                std::unique_ptr<DesktopEntryIndex> entries = {});

// KWin on the session bus, for the desktop chooser.
QCoro::Task<OpenedDesktop> openKWinSession();

} // namespace tavorin
