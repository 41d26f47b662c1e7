#include "engine/PermissionsManager.h"

#include "platform/GuiServices.h"
#include "platform/TrustProbe.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace tavorin {

namespace {

constexpr int pollIntervalMs = 1000;
const QString helpPagePath = QStringLiteral("tavorin/help/session-requirements.html");

} // namespace

PermissionsManager::PermissionsManager(Platform platform, QUrl helpPage, UrlOpener opener,
                                       QObject* parent)
    : QObject(parent), probe_(platform.trust), helpPage_(std::move(helpPage)),
      opener_(std::move(opener)) {
    checkPermission();
    if (probe_) {
        // The connection ends with this object, so a late activation finds nothing to call.
        connect(probe_, &TrustProbe::applicationBecameActive, this,
                &PermissionsManager::checkPermission);
    }
    if (status_ != PermissionStatus::granted)
        startPolling();
}

PermissionsManager::~PermissionsManager() {
    pollTimer_.reset();
    readers_.waitForDone();
}

void PermissionsManager::checkPermission() {
    if (!probe_)
        return;
    // The read may open its own connection to the display and wait on it: keep it off the
    // main thread, and hand the answer back there.
    QPointer<PermissionsManager> self(this);
    TrustProbe* probe = probe_;
    readers_.start([self, probe] {
        const bool trusted = probe->canManageWindows();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, trusted] {
                if (self)
                    self->applyTrust(trusted);
            },
            Qt::QueuedConnection);
    });
}

void PermissionsManager::applyTrust(bool trusted) {
    const PermissionStatus status = trusted ? PermissionStatus::granted : PermissionStatus::denied;
    if (status == previousStatus_)
        return;
    logLine(QStringLiteral("PermissionsManager: Accessibility changed to ") +
            (trusted ? QStringLiteral("GRANTED") : QStringLiteral("denied")));
    previousStatus_ = status;
    status_ = status;
    Q_EMIT accessibilityStatusChanged();
    if (trusted)
        stopPolling();
}

void PermissionsManager::startPolling() {
    logLine(QStringLiteral("PermissionsManager: Starting permission polling (every 1s)"));
    pollTimer_ = std::make_unique<QTimer>();
    pollTimer_->setInterval(pollIntervalMs);
    connect(pollTimer_.get(), &QTimer::timeout, this, &PermissionsManager::checkPermission);
    pollTimer_->start();
}

void PermissionsManager::stopPolling() {
    if (!pollTimer_)
        return;
    logLine(QStringLiteral("PermissionsManager: Stopping permission polling"));
    pollTimer_.reset();
}

void PermissionsManager::openSystemSettings() {
    if (helpPage_.isValid() && opener_)
        opener_(helpPage_);
    if (!pollTimer_ && status_ != PermissionStatus::granted)
        startPolling();
}

QUrl PermissionsManager::installedHelpPage() {
    // Next to the program first, so an installation under any prefix finds its own copy: the
    // command line sits in bin/, the tray application in libexec/tavorin/.
    for (const QString& up : {QStringLiteral("../share/"), QStringLiteral("../../share/")}) {
        const QString besideProgram =
            QDir(QCoreApplication::applicationDirPath()).filePath(up + helpPagePath);
        if (QFileInfo::exists(besideProgram))
            return QUrl::fromLocalFile(QDir::cleanPath(besideProgram));
    }
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, helpPagePath);
    return found.isEmpty() ? QUrl() : QUrl::fromLocalFile(found);
}

PermissionsManager::UrlOpener PermissionsManager::defaultUrlOpener() {
    return [](const QUrl& url) {
        // The tray application has a GUI session to ask; the daemon and the command line do not.
        if (const GuiServices& gui = guiServices(); gui.openUrl)
            gui.openUrl(url);
        else
            QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
    };
}

} // namespace tavorin
