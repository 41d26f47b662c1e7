// Tavorin's services on KWin (Wayland), all over one resident KWin script.
#pragma once

#include "platform/TrustProbe.h"
#include "platform/kwin/KWinBridge.h"
#include "platform/kwin/KWinHotkeyService.h"
#include "platform/kwin/KWinScreenSource.h"
#include "platform/kwin/KWinWindowSystem.h"
#include "platform/xdg/DesktopEntryIndex.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <atomic>
#include <memory>

namespace tavorin {

// KWin can be managed while its resident script reports.
class KWinTrustProbe : public TrustProbe {
    Q_OBJECT

public:
    using TrustProbe::TrustProbe;
    bool isProcessTrusted() const override { return reporting_.load(); }
    void setReporting(bool reporting) { reporting_.store(reporting); }

private:
    std::atomic<bool> reporting_{false};
};

class KWinSession : public QObject {
    Q_OBJECT

public:
    KWinSession(QDBusConnection bus, std::unique_ptr<DesktopEntryIndex> entries);

    QString desktopName() const { return QStringLiteral("KWin"); }
    KWinWindowSystem& windows() { return *windows_; }
    KWinScreenSource& screens() { return *screens_; }
    KWinTrustProbe& trust() { return trust_; }
    KWinHotkeyService& hotkeys() { return *hotkeys_; }
    KWinDisplayEvents& displayEvents() { return *displayEvents_; }
    bool available() const { return trust_.isProcessTrusted(); }
    KWinBridge& bridge() { return bridge_; }

    // Loads the script and waits for its first report of the desktop.
    QCoro::Task<bool> start(QString* error);

Q_SIGNALS:
    // KWin came back after it left the bus (a restart or a crash); window ids are new.
    void reconnected();

private:
    QCoro::Task<> reconnect();

    std::unique_ptr<DesktopEntryIndex> entries_;
    KWinBridge bridge_;
    std::unique_ptr<KWinWindowSystem> windows_;
    std::unique_ptr<KWinScreenSource> screens_;
    std::unique_ptr<KWinDisplayEvents> displayEvents_;
    std::unique_ptr<KWinHotkeyService> hotkeys_;
    KWinTrustProbe trust_;
    QDBusServiceWatcher kwinWatch_;
    bool reconnecting_ = false;
};

struct OpenedKWinSession {
    std::unique_ptr<KWinSession> session;
    QString error;
};

// The KWin session of this desktop, or none (with the reason) when KWin is not on the bus or
// does not run Tavorin's script. `bus` defaults to the session bus.
QCoro::Task<OpenedKWinSession> openKWinSession(std::optional<QDBusConnection> bus = std::nullopt,
                                               std::unique_ptr<DesktopEntryIndex> entries = {});

} // namespace tavorin
