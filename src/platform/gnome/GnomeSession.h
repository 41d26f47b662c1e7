// Tavorin's services on GNOME Shell (Wayland and X11 sessions alike), all through Tavorin's
// own GNOME Shell extension on the session bus.
#pragma once

#include "platform/DesktopSession.h"
#include "platform/ReportingTrustProbe.h"
#include "platform/ScreenListEvents.h"
#include "platform/gnome/GnomeHotkeyService.h"
#include "platform/gnome/GnomeScreenSource.h"
#include "platform/gnome/GnomeShellBridge.h"
#include "platform/gnome/GnomeWindowSystem.h"
#include "platform/xdg/DesktopEntryIndex.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <memory>

namespace tavorin {

// When the shell (and so the extension) leaves the bus the session is unavailable until it
// returns; then reconnected() says so (window ids are new).
class GnomeSession final : public DesktopSession {
    Q_OBJECT

public:
    GnomeSession(QDBusConnection bus, std::unique_ptr<DesktopEntryIndex> entries);

    QString desktopName() const override { return QStringLiteral("GNOME"); }
    GnomeWindowSystem& windows() override { return *windows_; }
    GnomeScreenSource& screens() override { return *screens_; }
    ReportingTrustProbe& trust() override { return trust_; }
    GnomeHotkeyService& hotkeys() override { return *hotkeys_; }
    ScreenListEvents& displayEvents() override { return *displayEvents_; }
    bool available() const override { return trust_.canManageWindows(); }
    GnomeShellBridge& bridge() { return bridge_; }
    // Asks the shell to run Tavorin's extension again; the session returns when it answers.
    void takeAccessAction() override;

    // Greets the extension and takes its first report of the desktop.
    QCoro::Task<bool> start(QString* error);

protected:
    DesktopAccess accessHere(bool windowsReachable) const override;

private:
    QCoro::Task<> reconnect();
    QCoro::Task<> enableExtension();

    std::unique_ptr<DesktopEntryIndex> entries_;
    GnomeShellBridge bridge_;
    std::unique_ptr<GnomeWindowSystem> windows_;
    std::unique_ptr<GnomeScreenSource> screens_;
    std::unique_ptr<ScreenListEvents> displayEvents_;
    std::unique_ptr<GnomeHotkeyService> hotkeys_;
    ReportingTrustProbe trust_; // while the extension answers
    QDBusServiceWatcher shellWatch_;
    bool reconnecting_ = false;
};

struct OpenedGnomeSession {
    std::unique_ptr<GnomeSession> session;
    QString error;
};

// GNOME Shell on `bus`, or none (with the reason) when Tavorin's extension does not answer.
// Entries default to the installed desktop entries.
QCoro::Task<OpenedGnomeSession> startGnomeSession(QDBusConnection bus,
                                                  std::unique_ptr<DesktopEntryIndex> entries = {});

// GNOME Shell on the session bus, for the desktop chooser: enables Tavorin's extension where
// the shell knows it but does not run it, and adds it to the enabled extensions for the next
// login where the shell has not loaded it; the opened desktop's set-up says which.
QCoro::Task<OpenedDesktop> openGnomeSession();
// What the user is told once when the set-up needs a new login.
QString gnomeLogOutNotice();

} // namespace tavorin
