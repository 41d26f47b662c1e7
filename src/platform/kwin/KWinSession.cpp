#include "platform/kwin/KWinSession.h"

#include "platform/kwin/SignalOrTimeout.h"
#include "support/Log.h"

#include <chrono>

namespace tavorin {

namespace {

constexpr std::chrono::milliseconds firstReportTimeout{5000};

} // namespace

KWinSession::KWinSession(QDBusConnection bus, std::unique_ptr<DesktopEntryIndex> entries)
    : entries_(std::move(entries)), bridge_(bus),
      windows_(std::make_unique<KWinWindowSystem>(bridge_, *entries_)),
      screens_(std::make_unique<KWinScreenSource>(*windows_, bus)),
      displayEvents_(std::make_unique<KWinDisplayEvents>(*screens_)),
      hotkeys_(std::make_unique<KWinHotkeyService>(bridge_)) {}

QCoro::Task<bool> KWinSession::start(QString* error) {
    const bool started = co_await bridge_.start(error);
    if (!started)
        co_return false;
    if (!windows_->model().hasSnapshot()) {
        SignalOrTimeout firstReport(windows_.get(), &KWinWindowSystem::snapshotArrived,
                                    firstReportTimeout);
        co_await firstReport;
        if (!windows_->model().hasSnapshot()) {
            *error = QStringLiteral("KWin ran the script but it did not report in time");
            co_return false;
        }
    }
    co_await screens_->refreshNames();
    trust_.setReporting(true);
    co_return true;
}

QCoro::Task<OpenedKWinSession> openKWinSession(std::optional<QDBusConnection> bus,
                                               std::unique_ptr<DesktopEntryIndex> entries) {
    if (!entries)
        entries = std::make_unique<GioDesktopEntryIndex>();
    auto session = std::make_unique<KWinSession>(bus.value_or(QDBusConnection::sessionBus()),
                                                 std::move(entries));
    QString error;
    const bool started = co_await session->start(&error);
    if (!started) {
        logLine(QStringLiteral("KWin: Not available: %1").arg(error));
        co_return OpenedKWinSession{nullptr, error};
    }
    co_return OpenedKWinSession{std::move(session), QString()};
}

} // namespace tavorin
