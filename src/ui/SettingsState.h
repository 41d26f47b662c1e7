// The settings page: launch at login (the autostart entry), "Launch Apps on Restore", the
// version and the links of the about section, and the update check, made the first time the
// page opens and kept for the session.
#pragma once

#include "platform/AutostartEntry.h"
#include "ui/UpdateChecker.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavorin {

class Preferences;

struct SettingsServices {
    // Opens a web page or a mail link with the desktop's default handler.
    std::function<void(const QUrl&)> openUrl;
    // Makes the update checker; called once, the first time the page opens. Null: no feed.
    std::function<std::unique_ptr<UpdateChecker>()> makeUpdateChecker;
    // Today, for the about section's notice. Null: the system's date.
    std::function<QDate()> today;
    // The program the autostart entry starts. Empty: the running binary.
    QString program;
};

class SettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings come from the running Tavorin.")
    Q_PROPERTY(
        bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool launchAppsOnRestore READ launchAppsOnRestore WRITE setLaunchAppsOnRestore NOTIFY
                   launchAppsOnRestoreChanged)
    Q_PROPERTY(bool notifyAfterRuns READ notifyAfterRuns WRITE setNotifyAfterRuns NOTIFY
                   notifyAfterRunsChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(tavorin::UpdateChecker* updates READ updates NOTIFY updatesChanged)

public:
    static inline const QUrl website{QStringLiteral("https://tavorin.brontel.com")};
    static inline const QUrl support{QStringLiteral("mailto:support@brontel.com")};

    SettingsState(Preferences& preferences, SettingsServices services,
                  AutostartEntry autostart = AutostartEntry(), QObject* parent = nullptr);
    ~SettingsState() override;

    // "0.1.0 (1)": the version, then the build number in brackets; a missing part shows as
    // 1.0.0 and 1.
    static QString versionText(const QString& version, const QString& build);

    bool launchAtLogin() const { return launchAtLogin_; }
    // The switch moved: writes or removes the autostart entry. A failure is logged and the
    // switch stays where it was put; the page shows the truth when it next opens.
    void setLaunchAtLogin(bool enabled);
    bool launchAppsOnRestore() const;
    void setLaunchAppsOnRestore(bool enabled);
    bool notifyAfterRuns() const;
    void setNotifyAfterRuns(bool enabled);
    QString versionText() const;
    QString notice() const { return notice_; }
    UpdateChecker* updates() const { return updates_.get(); }

    // The page was opened: the switch shows whether the entry is there now, and the update
    // checker exists from the first opening on.
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openReleasePage();

Q_SIGNALS:
    void launchAtLoginChanged();
    void launchAppsOnRestoreChanged();
    void notifyAfterRunsChanged();
    void noticeChanged();
    void updatesChanged();

private:
    void open(const QUrl& url);
    // Keeps the "launchAtLogin" preference equal to what is registered.
    void recordRegistration(bool registered);

    Preferences& preferences_;
    SettingsServices services_;
    AutostartEntry autostart_;
    bool launchAtLogin_ = false;
    QString notice_;
    std::unique_ptr<UpdateChecker> updates_;
};

} // namespace tavorin
