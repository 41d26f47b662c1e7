/*
 * Joins the bridge, window system, screens, hotkeys and trust probe into one desktop session, and
 * opens that session on the session bus. Bridge state and monitor reports reach the window model
 * only while the trust probe allows window management. A bus-owner watch makes the session
 * unavailable when the shell leaves and reconnects when a new owner appears, then grabs the
 * hotkeys again. openGnomeSession tries to start first; on failure it asks for the extension's
 * state and, depending on it, enables the extension and retries, adds it for the next login, or
 * explains the failure.
 */
#include "platform/gnome/GnomeSession.h"

#include "platform/StartAttempts.h"
#include "platform/gnome/GnomeExtensionSetup.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>

#include <chrono>

namespace tavorin {

namespace {

// Attempt count and pause for startWithAttempts on reconnect. enableAttempts uses the same pause,
// giving 20 × 250 ms = 5 s of waiting after an enable.
constexpr int reconnectAttempts = 40;
constexpr std::chrono::milliseconds reconnectPause{250};
constexpr int enableAttempts = 20;

} // namespace

// Members are built in header declaration order, which these initialisers depend on: entries_ and
// bridge_ must exist before windows_ uses them, and screens_ before displayEvents_.
GnomeSession::GnomeSession(QDBusConnection bus, std::unique_ptr<DesktopEntryIndex> entries)
    : entries_(std::move(entries)), bridge_(bus),
      windows_(std::make_unique<GnomeWindowSystem>(bridge_, *entries_)),
      screens_(std::make_unique<GnomeScreenSource>(*windows_)),
      displayEvents_(std::make_unique<ScreenListEvents>(*screens_)),
      hotkeys_(std::make_unique<GnomeHotkeyService>(bridge_)),
      shellWatch_(GnomeShellBridge::serviceName, bus, QDBusServiceWatcher::WatchForOwnerChange) {
    // Reports that arrive before start succeeds, or after the shell left, are dropped.
    connect(&bridge_, &GnomeShellBridge::stateChanged, this, [this](const QJsonObject& state) {
        if (trust_.canManageWindows())
            windows_->applyState(state);
    });
    connect(&bridge_, &GnomeShellBridge::monitorsChanged, this, [this](const QJsonObject& state) {
        if (!trust_.canManageWindows())
            return;
        windows_->applyState(state);
        // Monitor reports also tell screen listeners, because the monitor list lives in the window
        // model.
        Q_EMIT screens_->changed();
    });
    connect(&shellWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                // Only the departure of a working session is handled: it becomes unavailable and
                // the model is emptied, since window ids will be new.
                if (!oldOwner.isEmpty() && trust_.canManageWindows()) {
                    logLine(QStringLiteral("GNOME: The shell left the session bus; waiting for "
                                           "it to return"));
                    trust_.setReporting(false);
                    windows_->forget();
                }
                // reconnecting_ stops a second owner change from starting an overlapping
                // reconnect; the returned task is not awaited.
                if (!newOwner.isEmpty() && !reconnecting_)
                    reconnect();
            });
}

QCoro::Task<> GnomeSession::reconnect() {
    reconnecting_ = true;
    QString error;
    const std::optional<bool> started = co_await startWithAttempts(
        this, reconnectAttempts, reconnectPause, [this](QString* e) { return start(e); }, &error);
    if (!started)
        co_return;
    reconnecting_ = false;
    // The new shell holds no grabs, so hotkeys are grabbed again before listeners hear of the
    // reconnection.
    if (*started) {
        hotkeys_->grabAgain();
        logLine(QStringLiteral("GNOME: The shell is back on the session bus"));
        Q_EMIT reconnected();
    } else {
        logLine(QStringLiteral("GNOME: The shell came back but cannot be used: %1").arg(error));
    }
}

// Hotkeys share the windows' reachability because both go through the extension; only the
// unreachable case offers the enable action.
DesktopAccess GnomeSession::accessHere(bool windowsReachable) const {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("GnomeSession", text);
    };
    DesktopAccess access;
    access.desktop = QStringLiteral("GNOME");
    access.windowsReachable = windowsReachable;
    access.windowsReason = windowsReachable ? tr("through Tavorin's GNOME Shell extension")
                                            : tr("Tavorin's GNOME Shell extension does not answer");
    access.hotkeysBindable = windowsReachable;
    access.hotkeysReason = windowsReachable
                               ? tr("GNOME Shell accelerators held by Tavorin's extension")
                               : tr("Tavorin's GNOME Shell extension does not answer");
    access.helpSection = QStringLiteral("gnome");
    if (windowsReachable) {
        access.help = tr("Nothing to set up: Tavorin works through its GNOME Shell extension.");
    } else {
        access.help = tr("GNOME Shell does not run Tavorin's extension now.");
        access.action = DesktopAction::EnableGnomeExtension;
        access.actionLabel = tr("Enable the Tavorin extension");
    }
    return access;
}

void GnomeSession::takeAccessAction() {
    enableExtension();
}

QCoro::Task<> GnomeSession::enableExtension() {
    // The guard stops the log line from running after the session is destroyed during the call;
    // restarting is left to the owner watch.
    QPointer<GnomeSession> self(this);
    const bool enabled = co_await enableGnomeExtension(bridge_.bus());
    if (!self)
        co_return;
    // When it runs again, its bus name comes back and the session reconnects.
    logLine(enabled ? QStringLiteral("GNOME: Asked GNOME Shell to enable Tavorin's extension")
                    : QStringLiteral("GNOME: GNOME Shell did not enable Tavorin's extension"));
}

QCoro::Task<bool> GnomeSession::start(QString* error) {
    QPointer<GnomeSession> self(this);
    // A session destroyed while suspended returns false without touching its members.
    const std::optional<QJsonObject> state = co_await bridge_.start(error);
    if (!self || !state)
        co_return false;
    // The first state goes in before reporting is switched on, so windows are present once the
    // session counts as available.
    windows_->applyState(*state);
    trust_.setReporting(true);
    Q_EMIT screens_->changed();
    co_return true;
}

QCoro::Task<OpenedGnomeSession> startGnomeSession(QDBusConnection bus,
                                                  std::unique_ptr<DesktopEntryIndex> entries) {
    // Without an index, the installed desktop entries are read through GIO.
    if (!entries)
        entries = std::make_unique<GioDesktopEntryIndex>();
    auto session = std::make_unique<GnomeSession>(bus, std::move(entries));
    QString error;
    const bool started = co_await session->start(&error);
    if (!started) {
        logLine(QStringLiteral("GNOME: Not available: %1").arg(error));
        // A failed session is destroyed on return; only its error is kept.
        co_return OpenedGnomeSession{nullptr, error};
    }
    co_return OpenedGnomeSession{std::move(session), QString()};
}

QCoro::Task<OpenedDesktop> openGnomeSession() {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("GnomeSession", text);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    OpenedGnomeSession opened = co_await startGnomeSession(bus);
    if (opened.session) {
        opened.session->setSetup(tr("Tavorin's GNOME Shell extension is enabled"), {});
        co_return OpenedDesktop{std::move(opened.session), QString()};
    }
    QString setup;
    switch (co_await gnomeExtensionState(bus)) {
    case GnomeExtensionState::Enabled:
        setup = tr("Tavorin's GNOME Shell extension is enabled but does not answer");
        break;
    case GnomeExtensionState::Unreachable:
        setup = tr("GNOME Shell does not answer on the session bus");
        break;
    case GnomeExtensionState::Disabled: {
        // Only the Disabled case asks the shell to enable the extension and then polls.
        if (!co_await enableGnomeExtension(bus)) {
            logLine(QStringLiteral("GNOME: Tavorin's GNOME Shell extension is disabled and the "
                                   "shell did not enable it"));
            setup = tr("Tavorin's GNOME Shell extension is disabled and GNOME Shell did not "
                       "enable it");
            break;
        }
        logLine(QStringLiteral("GNOME: Enabled Tavorin's GNOME Shell extension"));
        // The extension takes its bus name a moment after the shell enabled it.
        for (int attempt = 0; attempt < enableAttempts; ++attempt) {
            co_await QCoro::sleepFor(reconnectPause);
            opened = co_await startGnomeSession(bus);
            if (opened.session) {
                opened.session->setSetup(
                    tr("Tavorin's GNOME Shell extension was disabled; Tavorin enabled it"), {});
                co_return OpenedDesktop{std::move(opened.session), QString()};
            }
        }
        setup = tr("Tavorin enabled its GNOME Shell extension, but the extension does not answer");
        break;
    }
    case GnomeExtensionState::Unknown:
        // A running shell does not see an extension installed after it started.
        if (addToEnabledGnomeExtensions()) {
            logLine(QStringLiteral("GNOME: Added Tavorin's GNOME Shell extension to the enabled "
                                   "extensions for the next login"));
            co_return OpenedDesktop{
                nullptr,
                tr("Tavorin's GNOME Shell extension is installed but GNOME Shell has not loaded "
                   "it yet: log out and in once to complete the set-up"),
                tr("GNOME Shell has not loaded Tavorin's extension yet; Tavorin added it to the "
                   "enabled extensions for the next login"),
                gnomeLogOutNotice()};
        }
        setup = tr("GNOME Shell has not loaded Tavorin's extension, and GNOME Shell's settings "
                   "are not installed to enable it");
        break;
    }
    // The error is that of the last start attempt; the set-up text names the extension state
    // found.
    co_return OpenedDesktop{nullptr, opened.error, setup};
}

QString gnomeLogOutNotice() {
    return QCoreApplication::translate("GnomeSession",
                                       "Log out and in once to complete Tavorin's set-up: GNOME "
                                       "Shell loads Tavorin's extension at login.");
}

} // namespace tavorin
