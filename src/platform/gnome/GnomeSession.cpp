#include "platform/gnome/GnomeSession.h"

#include "platform/StartAttempts.h"
#include "platform/gnome/GnomeExtensionSetup.h"
#include "support/Log.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>

namespace tavorin {

namespace {

constexpr int reconnectAttempts = 40;
constexpr std::chrono::milliseconds reconnectPause{250};
constexpr int enableAttempts = 20;

} // namespace

GnomeSession::GnomeSession(QDBusConnection bus, std::unique_ptr<DesktopEntryIndex> entries)
    : entries_(std::move(entries)), bridge_(bus),
      windows_(std::make_unique<GnomeWindowSystem>(bridge_, *entries_)),
      screens_(std::make_unique<GnomeScreenSource>(*windows_)),
      displayEvents_(std::make_unique<ScreenListEvents>(*screens_)),
      hotkeys_(std::make_unique<GnomeHotkeyService>(bridge_)),
      shellWatch_(GnomeShellBridge::serviceName, bus, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&bridge_, &GnomeShellBridge::stateChanged, this, [this](const QJsonObject& state) {
        if (trust_.canManageWindows())
            windows_->applyState(state);
    });
    connect(&bridge_, &GnomeShellBridge::monitorsChanged, this, [this](const QJsonObject& state) {
        if (!trust_.canManageWindows())
            return;
        windows_->applyState(state);
        Q_EMIT screens_->changed();
    });
    connect(&shellWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                if (!oldOwner.isEmpty() && trust_.canManageWindows()) {
                    logLine(QStringLiteral("GNOME: The shell left the session bus; waiting for "
                                           "it to return"));
                    trust_.setReporting(false);
                    windows_->forget();
                }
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
    if (*started) {
        hotkeys_->grabAgain();
        logLine(QStringLiteral("GNOME: The shell is back on the session bus"));
        Q_EMIT reconnected();
    } else {
        logLine(QStringLiteral("GNOME: The shell came back but cannot be used: %1").arg(error));
    }
}

QCoro::Task<bool> GnomeSession::start(QString* error) {
    QPointer<GnomeSession> self(this);
    const std::optional<QJsonObject> state = co_await bridge_.start(error);
    if (!self || !state)
        co_return false;
    windows_->applyState(*state);
    trust_.setReporting(true);
    Q_EMIT screens_->changed();
    co_return true;
}

QCoro::Task<OpenedGnomeSession> startGnomeSession(QDBusConnection bus,
                                                  std::unique_ptr<DesktopEntryIndex> entries) {
    if (!entries)
        entries = std::make_unique<GioDesktopEntryIndex>();
    auto session = std::make_unique<GnomeSession>(bus, std::move(entries));
    QString error;
    const bool started = co_await session->start(&error);
    if (!started) {
        logLine(QStringLiteral("GNOME: Not available: %1").arg(error));
        co_return OpenedGnomeSession{nullptr, error};
    }
    co_return OpenedGnomeSession{std::move(session), QString()};
}

QCoro::Task<OpenedDesktop> openGnomeSession() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    OpenedGnomeSession opened = co_await startGnomeSession(bus);
    if (opened.session)
        co_return OpenedDesktop{std::move(opened.session), QString()};
    switch (co_await gnomeExtensionState(bus)) {
    case GnomeExtensionState::Enabled:
    case GnomeExtensionState::Unreachable:
        break;
    case GnomeExtensionState::Disabled: {
        if (!co_await enableGnomeExtension(bus)) {
            logLine(QStringLiteral("GNOME: Tavorin's GNOME Shell extension is disabled and the "
                                   "shell did not enable it"));
            break;
        }
        logLine(QStringLiteral("GNOME: Enabled Tavorin's GNOME Shell extension"));
        // The extension takes its bus name a moment after the shell enabled it.
        for (int attempt = 0; attempt < enableAttempts; ++attempt) {
            co_await QCoro::sleepFor(reconnectPause);
            opened = co_await startGnomeSession(bus);
            if (opened.session)
                co_return OpenedDesktop{std::move(opened.session), QString()};
        }
        break;
    }
    case GnomeExtensionState::Unknown:
        // A running shell does not see an extension installed after it started.
        if (addToEnabledGnomeExtensions()) {
            const QString note = QObject::tr(
                "Tavorin's GNOME Shell extension is installed but GNOME Shell has not loaded "
                "it yet: log out and in once to complete the set-up");
            logLine(QStringLiteral("GNOME: ") + note);
            co_return OpenedDesktop{nullptr, note};
        }
        break;
    }
    co_return OpenedDesktop{nullptr, opened.error};
}

} // namespace tavorin
