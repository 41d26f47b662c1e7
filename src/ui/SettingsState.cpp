#include "ui/SettingsState.h"

#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Log.h"
#include "ui/UpdateChecker.h"

#include <QCoreApplication>

namespace tavorin {

SettingsState::SettingsState(Preferences& preferences, SettingsServices services,
                             AutostartEntry autostart, QObject* parent)
    : QObject(parent), preferences_(preferences), services_(std::move(services)),
      autostart_(std::move(autostart)) {}

SettingsState::~SettingsState() = default;

// Empty parts get fixed fallbacks: an empty version and build give "1.0.0 (1)", while "0.2.0" with
// "14" gives "0.2.0 (14)".
QString SettingsState::versionText(const QString& version, const QString& build) {
    return (version.isEmpty() ? QStringLiteral("1.0.0") : version) + QStringLiteral(" (") +
           (build.isEmpty() ? QStringLiteral("1") : build) + u')';
}

QString SettingsState::versionText() const {
    return versionText(QStringLiteral(TAVORIN_VERSION), QStringLiteral(TAVORIN_BUILD_NUMBER));
}

void SettingsState::pageShown() {
    // The entry can change outside the app, so it is read fresh each time the page is shown.
    const bool registered = autostart_.isEnabled();
    recordRegistration(registered);
    if (launchAtLogin_ != registered) {
        launchAtLogin_ = registered;
        Q_EMIT launchAtLoginChanged();
    }
    // The year comes from the clock service when one is set, else from the system date; the notice
    // signals only when its text changes.
    const QDate today = services_.today ? services_.today() : QDate::currentDate();
    if (const QString notice = tr("© %1 Brontel. All rights reserved.").arg(today.year());
        notice != notice_) {
        notice_ = notice;
        Q_EMIT noticeChanged();
    }
    // The checker is made once, on the first show that has a factory, and kept for later visits.
    if (!updates_ && services_.makeUpdateChecker) {
        updates_ = services_.makeUpdateChecker();
        Q_EMIT updatesChanged();
    }
}

void SettingsState::setLaunchAtLogin(bool enabled) {
    if (enabled == launchAtLogin_)
        return;
    launchAtLogin_ = enabled;
    Q_EMIT launchAtLoginChanged();
    // An empty program path registers the executable that is running now.
    const QString program =
        services_.program.isEmpty() ? QCoreApplication::applicationFilePath() : services_.program;
    // Both calls report a failure as a non-empty message; the flag has already changed either way.
    const QString error = enabled ? autostart_.enable(program) : autostart_.disable();
    // The stored setting records what is registered, also after a failure.
    recordRegistration(autostart_.isEnabled());
    if (!error.isEmpty())
        logLine(QStringLiteral("SettingsPopupView: Failed to set launch at login - ") + error);
    else if (enabled)
        logLine(QStringLiteral("SettingsPopupView: Registered for launch at login"));
    else
        logLine(QStringLiteral("SettingsPopupView: Unregistered from launch at login"));
}

void SettingsState::recordRegistration(bool registered) {
    // Opening the page does not rewrite the preferences file for nothing.
    const QByteArray stored = registered ? QByteArray("true") : QByteArray("false");
    if (preferences_.storedJson(prefkeys::launchAtLogin) != stored)
        preferences_.setBoolean(prefkeys::launchAtLogin, registered);
}

bool SettingsState::launchAppsOnRestore() const {
    // Read as the layout engine reads it: on unless switched off.
    return preferences_.storedJson(prefkeys::launchAppsOnRestore) != QByteArray("false");
}

void SettingsState::setLaunchAppsOnRestore(bool enabled) {
    // Compared with the stored reading, so setting the same value writes nothing and sends no
    // signal.
    if (enabled == launchAppsOnRestore())
        return;
    preferences_.setBoolean(prefkeys::launchAppsOnRestore, enabled);
    Q_EMIT launchAppsOnRestoreChanged();
}

bool SettingsState::notifyAfterRuns() const {
    // Read as the resident reads it: on unless switched off.
    return preferences_.storedJson(prefkeys::notifyAfterRuns) != QByteArray("false");
}

void SettingsState::setNotifyAfterRuns(bool enabled) {
    // As above: an unchanged value neither writes nor signals.
    if (enabled == notifyAfterRuns())
        return;
    preferences_.setBoolean(prefkeys::notifyAfterRuns, enabled);
    Q_EMIT notifyAfterRunsChanged();
}

void SettingsState::openWebsite() {
    open(website);
}

void SettingsState::openSupport() {
    open(support);
}

void SettingsState::openReleasePage() {
    // Nothing opens until a checker exists and reports a newer release.
    if (updates_ && updates_->updateAvailable())
        open(updates_->releasePage());
}

void SettingsState::open(const QUrl& url) {
    // Without an opener the links do nothing.
    if (services_.openUrl)
        services_.openUrl(url);
}

} // namespace tavorin
