// Watches whether Tavorin may read and move other applications' windows, and publishes it for
// the interface. The state is read once at start, whenever Tavorin becomes active, and every
// second until it is seen to be granted. It never prompts.
#pragma once

#include "platform/DesktopAccess.h"
#include "platform/Platform.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace tavorin {

class DesktopAccessSource;
class TrustProbe;

enum class PermissionStatus { granted, denied, unknown };

class PermissionsManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGranted READ isGranted NOTIFY accessibilityStatusChanged)

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // `helpPage` is the page openSystemSettings shows (nothing is opened when it is not a valid
    // location); `opener` shows it with the desktop's default handler.
    explicit PermissionsManager(Platform platform, QUrl helpPage = installedHelpPage(),
                                UrlOpener opener = defaultUrlOpener(), QObject* parent = nullptr);
    ~PermissionsManager() override;

    PermissionStatus accessibilityStatus() const { return status_; }
    bool isGranted() const { return status_ == PermissionStatus::granted; }
    bool isPolling() const { return pollTimer_ != nullptr; }

    // Reads the trust state off the main thread and publishes a change once it is back.
    void checkPermission();
    void startPolling();
    void stopPolling();
    // Does what the desktop report's action says (without one, shows the help page at this
    // desktop's section), and keeps polling while windows cannot be reached.
    void openSystemSettings();

    // What Tavorin can do on the desktop in use, by the latest trust answer; changes with
    // accessibilityStatusChanged.
    DesktopAccess desktopAccess() const;
    // The set-up's notice while it is to be shown (this run only: it is told once).
    QString setupNotice() const { return setupNotice_; }
    void showSetupNotice(QString notice) { setupNotice_ = std::move(notice); }

    // The bundled page on what Tavorin needs from the session, or an invalid location when it
    // is not installed.
    static QUrl installedHelpPage();
    static UrlOpener defaultUrlOpener();

Q_SIGNALS:
    void accessibilityStatusChanged();

private:
    void applyTrust(bool trusted);

    TrustProbe* probe_;
    DesktopAccessSource* accessSource_;
    QUrl helpPage_;
    UrlOpener opener_;
    QString setupNotice_;
    PermissionStatus status_ = PermissionStatus::unknown;
    PermissionStatus previousStatus_ = PermissionStatus::unknown;
    std::unique_ptr<QTimer> pollTimer_;
    // Trust reads run here; the destructor waits for them so none outlives the probe.
    QThreadPool readers_;
};

} // namespace tavorin
