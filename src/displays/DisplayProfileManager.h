// Watches the display configuration, recognises saved display profiles and, when allowed,
// applies a recognised profile's layout. Owns the list of profiles and keeps it in the
// preferences store.
#pragma once

#include "model/Display.h"
#include "model/DisplayMatching.h"
#include "model/Layout.h"
#include "store/StoredList.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace tavorin {

class Clock;
class DisplayEvents;
class Notifier;
class Preferences;
class ScreenSource;

// How display profiles are kept in the preferences file.
ListFormat<DisplayProfile> displayProfilesFormat();

class DisplayProfileManager : public QObject {
    Q_OBJECT
public:
    static const QString storageKey;
    static const QString autoApplyKey;
    static const QString delayKey;
    static constexpr double defaultDelaySeconds = 2.0;
    static constexpr int saveDebounceMs = 500;

    struct Services {
        Preferences& preferences;
        ScreenSource& screens;
        DisplayEvents* events; // may be null: then nothing is watched
        Notifier* notifier;    // may be null: then nothing is posted
        const Clock& clock;
        // The layout store's lookup, and the engine's application of a layout with its
        // applications launched.
        std::function<std::optional<Layout>(const QUuid&)> layoutWithId;
        std::function<QCoro::Task<>(Layout)> applyLayout;
    };

    explicit DisplayProfileManager(Services services, QObject* parent = nullptr);
    ~DisplayProfileManager() override;

    const std::vector<DisplayProfile>& profiles() const { return list_.items(); }
    // Why the stored list could not be read, with where its copy is, or empty.
    QString profilesProblem() const;
    const std::optional<DisplayProfile>& currentProfile() const { return currentProfile_; }
    // Whether a run of this layout is the profile manager's own automatic one, which it
    // reports itself when it ends.
    bool reportsRunOf(const QUuid& layoutId) const { return autoApplying_ == layoutId; }
    bool isAutoApplyEnabled() const { return isAutoApplyEnabled_; }
    // Takes the switch and stores it; whether it reached the file (lastSaveError() says why
    // not).
    bool setAutoApplyEnabled(bool enabled);
    // Stores the switch as it is now again, after a failure; whether it reached the file.
    bool saveAutoApply();
    // Takes back a switch the file does not hold, for a caller told it failed: as stored.
    void takeBackAutoApply();
    const std::optional<QDateTime>& lastDisplayChange() const { return lastDisplayChange_; }
    const std::optional<DisplayFingerprint>& pendingNewFingerprint() const {
        return pendingNewFingerprint_;
    }
    // The menu's "Dismiss" of an unsaved configuration.
    void dismissPendingNewFingerprint() { setPendingNewFingerprint(std::nullopt); }

    DisplayFingerprint currentFingerprint() const;
    std::optional<ProfileMatch> findBestMatch(const DisplayFingerprint& fingerprint) const;

    // Records the profile that matches the displays at start-up; applies and posts nothing.
    void performInitialDetection();

    DisplayProfile createProfile(const std::optional<QString>& name,
                                 std::optional<QUuid> defaultLayoutId);
    // A profile just created and what its creation replaced, to put back when it cannot be
    // stored.
    struct Creation {
        DisplayProfile profile;
        StoredList<DisplayProfile>::EditId change = 0;
        std::optional<DisplayProfile> formerCurrent;
        std::optional<DisplayFingerprint> formerPending;
    };
    Creation createProfileUndoably(const std::optional<QString>& name,
                                   std::optional<QUuid> defaultLayoutId);
    // Takes back a creation not stored yet, for a caller told it failed: no later save stores
    // it, and the current profile and the configuration offered for saving are as before,
    // unless they changed since.
    void takeBack(const Creation& creation);
    void renameProfile(const QUuid& id, const QString& name);
    void setDefaultLayout(const QUuid& profileId, std::optional<QUuid> layoutId);

    // Whether the list reached the preferences file; lastSaveError() says why not.
    bool saveProfiles();
    QString lastSaveError() const { return lastSaveError_; }
    // The last save failed only because another process holds the file's lock.
    bool lastSaveWaitsForLock() const { return lastSaveLocked_; }
    // Reads the stored list again (another process changed it), keeping unsaved changes.
    void reloadProfiles();

    // What the event source reports, also callable directly.
    void handleDisplayReconfiguration(quint32 displayId, quint32 flags);
    void scheduleFingerprint();

    // The settle delay as it would be used now, in seconds.
    double settleDelaySeconds() const;

Q_SIGNALS:
    void profilesChanged();
    void currentProfileChanged();
    void isAutoApplyEnabledChanged();
    void lastDisplayChangeChanged();
    void pendingNewFingerprintChanged();
    // A settled change has been looked at (the layout application it may have started can
    // still be running).
    void displayChangeProcessed();
    // An automatic application and its notification have finished.
    void autoApplyFinished();

private:
    void loadProfiles();
    void registerDisplayCallback();
    void processDisplayChange();
    void profilesEdited(StoredList<DisplayProfile>::Edit edit);
    void setCurrentProfile(std::optional<DisplayProfile> profile);
    void setPendingNewFingerprint(std::optional<DisplayFingerprint> fingerprint);
    void markSeen(const QUuid& id);
    const DisplayProfile* findProfile(const QUuid& id) const;
    QCoro::Task<> autoApply(Layout layout, QString profileName);
    QCoro::Task<> postAutoApplyNotification(QString layoutName, QString profileName);
    QCoro::Task<> postNewConfigurationNotification(DisplayFingerprint fingerprint);

    Services services_;
    StoredList<DisplayProfile> list_;
    QString lastSaveError_;
    bool lastSaveLocked_ = false;
    std::optional<DisplayProfile> currentProfile_;
    bool isAutoApplyEnabled_ = false;
    std::optional<QDateTime> lastDisplayChange_;
    std::optional<DisplayFingerprint> pendingNewFingerprint_;
    std::optional<QString> lastAutoAppliedKey_;
    std::optional<QUuid> autoApplying_; // the layout of the automatic run under way
    QTimer settleTimer_;
    QTimer saveTimer_;
};

} // namespace tavorin
