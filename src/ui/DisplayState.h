// The displays as the menu shows them: the new configuration banner, the recognised profile
// in the footer (or the live description), the profile picker of a card and the new profile
// sheet, with the profile actions behind them.
#pragma once

#include "model/Display.h"
#include "model/Layout.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavorin {

class DisplayProfileManager;

class DisplayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Display state comes from the running Tavorin.")
    Q_PROPERTY(bool hasPendingConfiguration READ hasPendingConfiguration NOTIFY changed)
    Q_PROPERTY(QString pendingDescription READ pendingDescription NOTIFY changed)
    Q_PROPERTY(bool hasCurrentProfile READ hasCurrentProfile NOTIFY changed)
    Q_PROPERTY(QString currentProfileName READ currentProfileName NOTIFY changed)
    Q_PROPERTY(QString liveDescription READ liveDescription NOTIFY changed)
    Q_PROPERTY(int liveDisplayCount READ liveDisplayCount NOTIFY changed)
    Q_PROPERTY(QString liveDisplayNames READ liveDisplayNames NOTIFY changed)
    Q_PROPERTY(QString suggestedProfileName READ suggestedProfileName NOTIFY changed)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY changed)
    // Whether a recognised profile's layout is applied when the displays change.
    Q_PROPERTY(bool autoApplyEnabled READ autoApplyEnabled WRITE setAutoApplyEnabled NOTIFY
                   autoApplyEnabledChanged)

public:
    using LiveConfiguration = std::function<MonitorConfiguration()>;

    DisplayState(DisplayProfileManager& displays, LiveConfiguration live,
                 QObject* parent = nullptr);

    bool hasPendingConfiguration() const;
    QString pendingDescription() const;
    bool hasCurrentProfile() const;
    QString currentProfileName() const;
    QString liveDescription() const { return liveConfiguration_.description; }
    int liveDisplayCount() const;
    QString liveDisplayNames() const;
    QString suggestedProfileName() const;
    // One entry per profile in order: id, name, summary, singleDisplay, defaultLayoutId.
    QVariantList profiles() const;
    bool autoApplyEnabled() const;
    // Stored at once; a value that cannot be stored is taken back, so the switch shows the
    // truth.
    void setAutoApplyEnabled(bool enabled);

    // Reads the connected displays again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void dismissPendingConfiguration();
    // Empty text changes nothing; other text is stored as typed.
    Q_INVOKABLE void renameCurrentProfile(const QString& name);
    Q_INVOKABLE void renameProfile(const QString& profileId, const QString& name);
    // A profile row of a card's picker: makes the layout the profile's default, or clears the
    // default when it already is.
    Q_INVOKABLE void toggleDefaultLayout(const QString& profileId, const QString& layoutId);
    // "Save Current Display Setup" of a card: a profile of the displays now, with its
    // suggested name, applying that layout.
    Q_INVOKABLE void saveDisplaySetupFor(const QString& layoutId);
    // The new profile sheet; an empty layout id saves it without a layout.
    Q_INVOKABLE void createProfile(const QString& name, const QString& layoutId);

Q_SIGNALS:
    void changed();
    void autoApplyEnabledChanged();

private:
    void readDisplays();

    DisplayProfileManager& displays_;
    LiveConfiguration live_;
    // The connected displays as last read (at start and on refresh): bindings read these
    // properties often, and each read of the displays asks the X server.
    MonitorConfiguration liveConfiguration_;
    DisplayFingerprint liveFingerprint_;
};

} // namespace tavorin
