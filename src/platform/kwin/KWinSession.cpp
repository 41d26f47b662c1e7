/*
 * Owns the KWin-backed services and keeps them in step with KWin's presence on the session bus.
 * start() loads the resident script through the bridge and waits up to five seconds for its first
 * snapshot. It then reads the screen names, and only after that marks reporting as on. A bus-name
 * watcher clears the bridge and window model when KWin's owner goes away. When a new owner
 * appears, it retries start() a number of times with short pauses before emitting reconnected().
 */
#include "platform/kwin/KWinSession.h"

#include "platform/StartAttempts.h"
#include "support/Log.h"
#include "support/SignalOrTimeout.h"

#include <QCoreApplication>

#include <chrono>

namespace tavorin {

namespace {

constexpr std::chrono::milliseconds firstReportTimeout{5000};
constexpr int reconnectAttempts = 20;
constexpr std::chrono::milliseconds reconnectPause{250};

} // namespace

// Members are built in declaration order, and this list depends on it: windows_ needs bridge_ and
// *entries_, screens_ needs *windows_, and displayEvents_ needs *screens_.
KWinSession::KWinSession(QDBusConnection bus, std::unique_ptr<DesktopEntryIndex> entries)
    : entries_(std::move(entries)), bridge_(bus),
      windows_(std::make_unique<KWinWindowSystem>(bridge_, *entries_)),
      screens_(std::make_unique<KWinScreenSource>(*windows_, bus)),
      displayEvents_(std::make_unique<ScreenListEvents>(*screens_)),
      hotkeys_(std::make_unique<KWinHotkeyService>(bridge_)),
      kwinWatch_(QStringLiteral("org.kde.KWin"), bus, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&kwinWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                // Only a session that was in use is torn down: reporting stops, and the bridge and
                // window model drop what they knew about the old KWin's windows.
                if (!oldOwner.isEmpty() && trust_.canManageWindows()) {
                    logLine(QStringLiteral("KWin: Left the session bus; waiting for it to return"));
                    trust_.setReporting(false);
                    bridge_.forgetKWin();
                    windows_->forget();
                }
                // The flag keeps a second owner change from starting another retry loop while one
                // is running.
                if (!newOwner.isEmpty() && !reconnecting_)
                    reconnect();
            });
}

QCoro::Task<> KWinSession::reconnect() {
    reconnecting_ = true;
    QString error;
    // KWin takes its bus name before its scripting interface is there.
    const std::optional<bool> started = co_await startWithAttempts(
        this, reconnectAttempts, reconnectPause, [this](QString* e) { return start(e); }, &error);
    if (!started)
        co_return;
    reconnecting_ = false;
    // A retry loop that ended in failure is only logged, and the session stays unavailable.
    if (*started) {
        logLine(QStringLiteral("KWin: Back on the session bus"));
        Q_EMIT reconnected();
    } else {
        logLine(QStringLiteral("KWin: Came back but cannot be used: %1").arg(error));
    }
}

QCoro::Task<bool> KWinSession::start(QString* error) {
    const bool started = co_await bridge_.start(error);
    if (!started)
        co_return false;
    if (!windows_->model().hasSnapshot()) {
        // The wait ends at snapshotArrived or after five seconds, whichever comes first, so the
        // model is checked again afterwards.
        SignalOrTimeout firstReport(windows_.get(), &KWinWindowSystem::snapshotArrived,
                                    firstReportTimeout);
        co_await firstReport;
        if (!windows_->model().hasSnapshot()) {
            *error = QStringLiteral("KWin ran the script but it did not report in time");
            co_return false;
        }
    }
    // Names are read before reporting is switched on, so the session is marked reporting only once
    // screen names are in place.
    co_await screens_->refreshNames();
    trust_.setReporting(true);
    co_return true;
}

QCoro::Task<OpenedKWinSession> startKWinSession(QDBusConnection bus,
                                                std::unique_ptr<DesktopEntryIndex> entries) {
    // A null index is replaced here, so callers can pass none.
    if (!entries)
        entries = std::make_unique<GioDesktopEntryIndex>();
    auto session = std::make_unique<KWinSession>(bus, std::move(entries));
    QString error;
    const bool started = co_await session->start(&error);
    if (!started) {
        logLine(QStringLiteral("KWin: Not available: %1").arg(error));
        // On failure the session is destroyed and only the reason is returned.
        co_return OpenedKWinSession{nullptr, error};
    }
    co_return OpenedKWinSession{std::move(session), QString()};
}

DesktopAccess KWinSession::accessHere(bool windowsReachable) const {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("KWinSession", text);
    };
    DesktopAccess access;
    access.desktop = QStringLiteral("KDE Plasma (KWin)");
    access.windowsReachable = windowsReachable;
    // Both capabilities hinge on the same scripting interface, so one flag drives both.
    access.windowsReason = windowsReachable ? tr("through a KWin script")
                                            : tr("KWin's scripting interface does not answer");
    access.hotkeysBindable = windowsReachable;
    access.hotkeysReason = windowsReachable ? tr("KWin global shortcuts")
                                            : tr("KWin's scripting interface does not answer");
    access.helpSection = QStringLiteral("kwin");
    if (windowsReachable) {
        access.help = tr("Nothing to set up: Tavorin works through KWin's scripting interface.");
    } else {
        access.help = tr("Tavorin reaches windows again as soon as KWin runs its script.");
        access.action = DesktopAction::OpenHelp;
        access.actionLabel = tr("Show What Tavorin Needs");
    }
    return access;
}

QCoro::Task<OpenedDesktop> openKWinSession() {
    OpenedKWinSession opened = co_await startKWinSession(QDBusConnection::sessionBus());
    co_return OpenedDesktop{std::move(opened.session), opened.error};
}

} // namespace tavorin
