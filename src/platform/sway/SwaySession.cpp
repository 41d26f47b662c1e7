/*
 * Builds a Sway or i3 desktop around one open IPC connection, which the window system, screen
 * source, hotkey service and display events all share; the trust probe keeps only the socket path.
 * When the connection is lost, the cached window state is dropped and a timer calls retry every
 * retryIntervalMs until the socket opens again. On success the bindings are forgotten and
 * reconnected is emitted. openSwaySession opens the socket, checks the get_version reply and names
 * the desktop from it.
 */
#include "platform/sway/SwaySession.h"

#include "support/Log.h"

#include <QCoreApplication>

namespace tavorin {

// Members are initialised in header declaration order, so ipc_, name_ and entries_ are already set
// when windows_ uses them. i3 gets title bars counted inside the rect and final size changes,
// while Sway takes the constructor's defaults.
SwaySession::SwaySession(std::unique_ptr<SwayIpc> ipc, QString name)
    : ipc_(std::move(ipc)), name_(std::move(name)),
      entries_(std::make_unique<GioDesktopEntryIndex>()),
      windows_(name_ == QLatin1String("i3") ? std::make_unique<SwayWindowSystem>(
                                                  *ipc_, *entries_, TitleBarPlacement::InsideRect,
                                                  SwayWindowSystem::SizeChanges::Final)
                                            : std::make_unique<SwayWindowSystem>(*ipc_, *entries_)),
      screens_(std::make_unique<SwayScreenSource>(*ipc_)),
      trust_(std::make_unique<SwayTrustProbe>(ipc_->socketPath())),
      hotkeys_(std::make_unique<SwayHotkeyService>(*ipc_)),
      displayEvents_(std::make_unique<SwayDisplayEvents>(*ipc_)) {
    retry_.setInterval(retryIntervalMs);
    connect(&retry_, &QTimer::timeout, this, &SwaySession::retry);
    // Drops the window snapshot so nothing reads a stale tree while the socket is down, then
    // starts the retry timer.
    connect(ipc_.get(), &SwayIpc::connectionLost, this, [this] {
        windows_->invalidate();
        retry_.start();
    });
}

SwaySession::~SwaySession() = default;

// The windows reason follows the caller's flag, but the hotkey fields follow whether the socket is
// open right now, so the two can disagree.
DesktopAccess SwaySession::accessHere(bool windowsReachable) const {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("SwaySession", text);
    };
    DesktopAccess access;
    access.desktop = name_;
    access.windowsReachable = windowsReachable;
    access.windowsReason =
        (windowsReachable ? tr("through %1's IPC socket") : tr("%1's IPC socket does not answer"))
            .arg(name_);
    access.hotkeysBindable = ipc_->isOpen();
    access.hotkeysReason = (ipc_->isOpen() ? tr("bound with bindsym through %1's IPC socket")
                                           : tr("%1's IPC socket does not answer"))
                               .arg(name_);
    // Gives "sway" or "i3", because name_ is only ever one of the names swayDesktopName returns.
    access.helpSection = name_.toLower();
    if (windowsReachable) {
        access.help = tr("Nothing to set up: Tavorin works through %1's IPC socket.").arg(name_);
    } else {
        access.help =
            tr("Tavorin reaches windows again as soon as %1 answers on its IPC socket.").arg(name_);
        access.action = DesktopAction::OpenHelp;
        access.actionLabel = tr("Show What Tavorin Needs");
    }
    return access;
}

void SwaySession::retry() {
    // Each attempt waits at most 500 ms. A failure leaves the timer running, so the next attempt
    // comes after retryIntervalMs.
    if (!ipc_->open(nullptr, 500))
        return;
    // The timer stops and the state is reset before reconnected is emitted, so listeners that
    // re-register hotkeys see a fresh window snapshot and an empty binding list.
    retry_.stop();
    windows_->invalidate();
    // The compositor forgot the bindings made over the lost connection.
    hotkeys_->forgetBindings();
    logLine(QStringLiteral("Connected to ") + name_ + QStringLiteral(" again at ") +
            ipc_->socketPath());
    Q_EMIT reconnected();
}

QString swayDesktopName(const QJsonObject& version) {
    // Only a variant of exactly "sway" gives Sway; a missing or any other variant gives i3.
    return version.value(QLatin1String("variant")).toString() == QLatin1String("sway")
               ? QStringLiteral("Sway")
               : QStringLiteral("i3");
}

QCoro::Task<OpenedDesktop> openSwaySession(QString socketPath) {
    // An empty path is taken from the environment; if that also fails, open reports the error
    // below.
    if (socketPath.isEmpty())
        socketPath = SwayIpc::socketPathFromEnvironment();
    auto ipc = std::make_unique<SwayIpc>(socketPath);
    QString error;
    if (!ipc->open(&error))
        co_return OpenedDesktop{nullptr, error};
    const std::optional<QJsonObject> version = ipc->requestObject(SwayRequest::GetVersion);
    // A reply without human_readable counts as no compositor; the opened connection is freed with
    // the local unique_ptr.
    if (!version || !version->contains(QLatin1String("human_readable")))
        co_return OpenedDesktop{nullptr, QStringLiteral("the compositor at ") + socketPath +
                                             QStringLiteral(" does not answer its version")};
    const QString name = swayDesktopName(*version);
    logLine(QStringLiteral("Desktop: ") + name + u' ' +
            version->value(QLatin1String("human_readable")).toString() + QStringLiteral(" at ") +
            socketPath);
    co_return OpenedDesktop{std::make_unique<SwaySession>(std::move(ipc), name), QString()};
}

} // namespace tavorin
