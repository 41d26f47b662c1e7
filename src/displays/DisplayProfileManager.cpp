/*
 * Keeps the stored list of display profiles, each a fingerprint of the connected screens, and
 * reacts to display events. Each event restarts a settle timer. When it fires,
 * processDisplayChange fingerprints the screens, matches them against the profiles, and may
 * auto-apply the matched profile's default layout. Edits to the list go through profilesEdited,
 * which signals at once and stores after a debounce. currentProfile_, pendingNewFingerprint_ and
 * lastAutoAppliedKey_ carry state between display changes, and the creation and undo pair
 * (createProfileUndoably, takeBack) relies on the list's edit ids.
 */
#include "displays/DisplayProfileManager.h"

#include "model/DisplayProfileJson.h"
#include "platform/DisplayEvents.h"
#include "platform/Notifier.h"
#include "platform/ScreenSource.h"
#include "store/Preferences.h"
#include "support/BidiText.h"
#include "support/Clock.h"
#include "support/CountText.h"
#include "support/Log.h"
#include "support/UuidText.h"

#include <QPointer>

#include <charconv>
#include <cmath>
#include <limits>

namespace tavorin {

namespace {

QString prefixed(const QString& text) {
    return QStringLiteral("DisplayProfileManager: ") + text;
}

void log(const QString& text) {
    logLine(prefixed(text));
}

// The shortest text that reads back as the same double, with a digit after the point.
QString decimalText(double value) {
    // Without a format argument std::to_chars writes the shortest text that round-trips. That is a
    // few dozen characters at most, so the buffer cannot overflow.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // For example, 2.0 comes out as "2" and becomes "2.0", while "1.5" and "1e+20" stay as they
    // are. Infinity and NaN are not finite, so no suffix is added.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

int delayMilliseconds(double seconds) {
    // A stored delay can be anything a person typed; QTimer takes an int.
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                 : static_cast<int>(ms);
}

} // namespace

// The lambdas convert the profile-specific decode and encode results into the generic ListDecoding
// and ListEncoding shapes that StoredList works with.
ListFormat<DisplayProfile> displayProfilesFormat() {
    return {
        DisplayProfileManager::storageKey,
        QStringLiteral("displayProfiles"),
        QStringLiteral("DisplayProfileManager"),
        QStringLiteral("profiles"),
        [](QByteArrayView json) {
            DisplayProfilesDecoding decoded = decodeDisplayProfiles(json);
            return ListDecoding<DisplayProfile>{decoded.ok, std::move(decoded.profiles),
                                                decoded.error};
        },
        [](const std::vector<DisplayProfile>& profiles) {
            DisplayProfilesEncoding encoded = encodeDisplayProfiles(profiles);
            return ListEncoding{encoded.ok, std::move(encoded.bytes), encoded.error};
        },
    };
}

const QString DisplayProfileManager::storageKey =
    QStringLiteral("com.brontel.tavorin.displayProfiles");
const QString DisplayProfileManager::autoApplyKey =
    QStringLiteral("com.brontel.tavorin.autoApplyEnabled");
const QString DisplayProfileManager::delayKey =
    QStringLiteral("com.brontel.tavorin.displayChangeDelay");

// list_ is built from services_.preferences, so services_ must be declared before list_ for the
// reference to be valid when list_ is built.
DisplayProfileManager::DisplayProfileManager(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      list_(services_.preferences, displayProfilesFormat()) {
    settleTimer_.setSingleShot(true);
    // A coarse timer may fire a little early; the delay is a promise of quiet.
    settleTimer_.setTimerType(Qt::PreciseTimer);
    connect(&settleTimer_, &QTimer::timeout, this, &DisplayProfileManager::processDisplayChange);
    // Each edit restarts this single-shot timer, so a burst of edits is written once,
    // saveDebounceMs after the last of them.
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDebounceMs);
    connect(&saveTimer_, &QTimer::timeout, this, &DisplayProfileManager::saveProfiles);

    isAutoApplyEnabled_ = services_.preferences.boolean(autoApplyKey);
    loadProfiles();
    // Stores the empty list shortly after start-up where there is none yet; writes nothing
    // otherwise, and never puts an empty list over one that could not be read.
    if (list_.loadError().isEmpty())
        saveTimer_.start();
    // Both the reconfiguration callback and the screen-parameters signal end in
    // scheduleFingerprint, so several notifications for one change collapse into one fingerprint.
    registerDisplayCallback();
    if (services_.events) {
        connect(services_.events, &DisplayEvents::screenParametersChanged, this, [this] {
            log(QStringLiteral("NSApplication.didChangeScreenParametersNotification fired"));
            scheduleFingerprint();
        });
    }
    log(QStringLiteral("Initialized with %1 saved profiles, autoApply=%2")
            .arg(profiles().size())
            .arg(isAutoApplyEnabled_ ? QStringLiteral("true") : QStringLiteral("false")));
}

DisplayProfileManager::~DisplayProfileManager() {
    // The callback is removed whenever events exist, whether or not registering it succeeded.
    if (services_.events)
        services_.events->removeReconfigurationCallback();
}

// The outcome is only logged here. On Unreadable, list_ keeps its loadError, which holds back the
// constructor's first save and is reported through profilesProblem.
void DisplayProfileManager::loadProfiles() {
    switch (list_.load()) {
    case StoredList<DisplayProfile>::LoadOutcome::Absent:
        log(QStringLiteral("No saved profiles found"));
        break;
    case StoredList<DisplayProfile>::LoadOutcome::Unreadable:
        log(QStringLiteral("Failed to load profiles — ") + list_.loadError());
        break;
    case StoredList<DisplayProfile>::LoadOutcome::Loaded:
        log(QStringLiteral("Loaded %1 profiles").arg(profiles().size()));
        break;
    }
}

QString DisplayProfileManager::profilesProblem() const {
    // An empty result means the stored list was read, or was absent.
    if (list_.loadError().isEmpty())
        return {};
    QString problem =
        QStringLiteral("the stored display profiles could not be read - ") + list_.loadError();
    if (!list_.unreadableCopyPath().isEmpty())
        problem += QStringLiteral("; a copy of them is kept at ") + list_.unreadableCopyPath();
    return problem;
}

void DisplayProfileManager::reloadProfiles() {
    // profilesChanged fires only when the reload actually changed the list.
    const std::vector<DisplayProfile> before = profiles();
    list_.load();
    if (profiles() != before)
        Q_EMIT profilesChanged();
}

bool DisplayProfileManager::saveProfiles() {
    // Stopping the timer first lets a direct call also cancel a pending debounced save.
    saveTimer_.stop();
    const std::vector<DisplayProfile> before = profiles();
    const ListSave saved = list_.save();
    lastSaveError_ = saved.error;
    lastSaveLocked_ = saved.lockHeld;
    // The bare save error is replaced with the full problem text, which includes where the
    // unreadable copy is kept.
    if (saved.outcome == ListSave::Outcome::KeptUnreadable) {
        lastSaveError_ = profilesProblem();
        log(QStringLiteral("Not saving profiles — the stored list could not be read and has not "
                           "been changed since"));
        return false;
    }
    // Only a held lock re-arms the timer; other failures wait for the next edit to try again.
    if (!saved.ok()) {
        log(QStringLiteral("Failed to save profiles — ") + saved.error);
        if (saved.lockHeld)
            saveTimer_.start(); // stored once the holder lets go
        return false;
    }
    log(QStringLiteral("Saved %1 profiles").arg(profiles().size()));
    // profiles() is compared across the save, and profilesChanged fires only if the save left a
    // different list.
    if (profiles() != before)
        Q_EMIT profilesChanged();
    return true;
}

void DisplayProfileManager::registerDisplayCallback() {
    // Without an event source no display change is ever scheduled, and only
    // performInitialDetection and the edits below set the current profile.
    if (!services_.events)
        return;
    connect(services_.events, &DisplayEvents::displayReconfigured, this,
            &DisplayProfileManager::handleDisplayReconfiguration);
    const int result = services_.events->registerReconfigurationCallback();
    // Zero means the callback was registered; any other value is logged as it came back.
    if (result == 0)
        log(QStringLiteral("Registered CGDisplay reconfiguration callback"));
    else
        log(QStringLiteral("Failed to register CGDisplay callback: %1").arg(result));
}

// Setting the same value counts as stored. If the write fails, the new value stays in memory and
// is still signalled, and a caller can call takeBackAutoApply to return to the stored one.
bool DisplayProfileManager::setAutoApplyEnabled(bool enabled) {
    if (isAutoApplyEnabled_ == enabled)
        return true;
    isAutoApplyEnabled_ = enabled;
    const bool stored = saveAutoApply();
    Q_EMIT isAutoApplyEnabledChanged();
    return stored;
}

bool DisplayProfileManager::saveAutoApply() {
    Preferences& prefs = services_.preferences;
    if (prefs.setBoolean(autoApplyKey, isAutoApplyEnabled_))
        return true;
    // Profile saves and this preference write fill the same last-error fields, so the interface
    // has one place to read the latest failure.
    lastSaveError_ = prefs.lastWriteError();
    lastSaveLocked_ = prefs.lastWriteWasLocked();
    log(QStringLiteral("Failed to save autoApply — ") + lastSaveError_);
    return false;
}

void DisplayProfileManager::takeBackAutoApply() {
    const bool stored = services_.preferences.boolean(autoApplyKey);
    if (isAutoApplyEnabled_ == stored)
        return;
    isAutoApplyEnabled_ = stored;
    // The log names the value that was withdrawn, the opposite of the stored one. For example,
    // turning the switch on with the write failing leaves false stored, and the log reads
    // autoApply=true.
    log(QStringLiteral("Took back autoApply=%1 — it could not be stored")
            .arg(stored ? QStringLiteral("false") : QStringLiteral("true")));
    Q_EMIT isAutoApplyEnabledChanged();
}

void DisplayProfileManager::handleDisplayReconfiguration(quint32 displayId, quint32 flags) {
    // The begin phase is only logged; fingerprinting waits for the completed phase. The flags are
    // bits, so one event can log several lines, for example both Added and Moved.
    if (flags & DisplayEvents::BeginConfiguration) {
        log(QStringLiteral("Display reconfiguration BEGINNING for display %1").arg(displayId));
        return;
    }
    log(QStringLiteral("Display reconfiguration COMPLETED for display %1, flags=%2")
            .arg(displayId)
            .arg(flags));
    if (flags & DisplayEvents::Added)
        log(QStringLiteral("Display ADDED: %1").arg(displayId));
    if (flags & DisplayEvents::Removed)
        log(QStringLiteral("Display REMOVED: %1").arg(displayId));
    if (flags & DisplayEvents::Moved)
        log(QStringLiteral("Display MOVED: %1").arg(displayId));
    scheduleFingerprint();
}

double DisplayProfileManager::settleDelaySeconds() const {
    const double stored = services_.preferences.number(delayKey);
    // A stored delay not above zero, NaN included, falls back to the default.
    return stored > 0 ? stored : defaultDelaySeconds;
}

void DisplayProfileManager::scheduleFingerprint() {
    // Restarting the timer means events 1 s apart with a 2 s delay are processed once, 2 s after
    // the last event.
    settleTimer_.stop();
    const double delay = settleDelaySeconds();
    log(QStringLiteral("Scheduling fingerprint in %1s...").arg(decimalText(delay)));
    settleTimer_.start(delayMilliseconds(delay));
}

DisplayFingerprint DisplayProfileManager::currentFingerprint() const {
    return DisplayFingerprint::fromScreens(services_.screens.screens());
}

std::optional<ProfileMatch>
DisplayProfileManager::findBestMatch(const DisplayFingerprint& fingerprint) const {
    return tavorin::findBestMatch(fingerprint, profiles());
}

// Runs only from the settle timer, after the displays have been quiet for the whole delay.
void DisplayProfileManager::processDisplayChange() {
    lastDisplayChange_ = services_.clock.now();
    Q_EMIT lastDisplayChangeChanged();

    const DisplayFingerprint fingerprint = currentFingerprint();
    log(QStringLiteral("Current fingerprint: %1 displays — %2")
            .arg(fingerprint.displayCount)
            .arg(fingerprint.joinedNames(QStringLiteral(", "))));

    const std::optional<ProfileMatch> match = findBestMatch(fingerprint);
    // With no match, the fingerprint is offered as pending for saving as a profile. The key is
    // cleared so that returning to a known profile later auto-applies again.
    if (!match) {
        log(QStringLiteral("No matching profile found for current display configuration"));
        setCurrentProfile(std::nullopt);
        setPendingNewFingerprint(fingerprint);
        lastAutoAppliedKey_.reset();
        postNewConfigurationNotification(fingerprint);
        Q_EMIT displayChangeProcessed();
        return;
    }

    const DisplayProfile& profile = match->profile;
    log(QStringLiteral("Matched profile '%1' with confidence %2")
            .arg(profile.name, formatScore(match->confidence.score())));
    setCurrentProfile(profile);
    setPendingNewFingerprint(std::nullopt);
    // markSeen edits the list, so every match schedules a save.
    markSeen(profile.id);

    // An exact match is always confident enough; any other match needs a score of at least
    // autoApplyThreshold.
    const bool confident = match->confidence.kind() == MatchConfidence::Kind::Exact ||
                           match->confidence.score() >= autoApplyThreshold;
    if (!isAutoApplyEnabled_ || !profile.isAutoApplyEnabled || !confident) {
        Q_EMIT displayChangeProcessed();
        return;
    }

    std::optional<Layout> layout;
    if (profile.defaultLayoutId)
        layout = services_.layoutWithId(*profile.defaultLayoutId);
    if (!layout) {
        log(QStringLiteral("Profile '%1' has no default layout set").arg(profile.name));
        Q_EMIT displayChangeProcessed();
        return;
    }

    // The key pairs profile and layout, so a repeat match skips re-applying until a non-matching
    // configuration clears the key. Changing the profile's default layout makes a new key, so that
    // layout is applied.
    const QString key = uuidText(profile.id) + u'-' + uuidText(*profile.defaultLayoutId);
    if (lastAutoAppliedKey_ == key) {
        log(QStringLiteral("Skipping re-apply — already applied '%1' for '%2'")
                .arg(layout->name, profile.name));
        Q_EMIT displayChangeProcessed();
        return;
    }
    lastAutoAppliedKey_ = key;
    log(QStringLiteral("Auto-applying layout '%1' for profile '%2'")
            .arg(layout->name, profile.name));
    // The returned task is not awaited, so displayChangeProcessed below can fire before the layout
    // has finished applying.
    autoApply(std::move(*layout), profile.name);
    Q_EMIT displayChangeProcessed();
}

QCoro::Task<> DisplayProfileManager::autoApply(Layout layout, QString profileName) {
    // The manager may be destroyed while the apply is awaited. The QPointer stops the coroutine
    // from touching members afterwards, so autoApplying_ is reset only if the manager still
    // exists.
    QPointer<DisplayProfileManager> self(this);
    const QString layoutName = layout.name;
    autoApplying_ = layout.id;
    co_await services_.applyLayout(std::move(layout));
    if (!self)
        co_return;
    autoApplying_.reset();
    co_await postAutoApplyNotification(layoutName, profileName);
    if (self)
        Q_EMIT autoApplyFinished();
}

// Unlike processDisplayChange, startup sets no pending fingerprint, applies no layout and posts no
// notification.
void DisplayProfileManager::performInitialDetection() {
    const DisplayFingerprint fingerprint = currentFingerprint();
    log(QStringLiteral("Initial detection — %1 displays").arg(fingerprint.displayCount));
    const std::optional<ProfileMatch> match = findBestMatch(fingerprint);
    if (!match) {
        setCurrentProfile(std::nullopt);
        log(QStringLiteral("No profile matches current display configuration on startup"));
        return;
    }
    setCurrentProfile(match->profile);
    markSeen(match->profile.id);
    log(QStringLiteral("Startup matched profile '%1'").arg(match->profile.name));
}

DisplayProfileManager::Creation
DisplayProfileManager::createProfileUndoably(const std::optional<QString>& name,
                                             std::optional<QUuid> defaultLayoutId) {
    // The current profile, the pending fingerprint and the list's edit id are captured around
    // createProfile, so takeBack can withdraw exactly this edit and restore the state from before
    // it.
    Creation creation{{}, 0, currentProfile_, pendingNewFingerprint_};
    creation.profile = createProfile(name, defaultLayoutId);
    creation.change = list_.lastEditId();
    return creation;
}

void DisplayProfileManager::takeBack(const Creation& creation) {
    // When the list does not withdraw that edit, nothing else is undone.
    if (!list_.withdraw(creation.change))
        return;
    log(QStringLiteral("Took back profile '%1' — it could not be stored")
            .arg(creation.profile.name));
    Q_EMIT profilesChanged();
    // The former current and pending values are restored only if nothing has replaced the created
    // profile or set a new pending fingerprint since.
    if (currentProfile_ && currentProfile_->id == creation.profile.id)
        setCurrentProfile(creation.formerCurrent);
    if (!pendingNewFingerprint_)
        setPendingNewFingerprint(creation.formerPending);
}

DisplayProfile DisplayProfileManager::createProfile(const std::optional<QString>& name,
                                                    std::optional<QUuid> defaultLayoutId) {
    DisplayFingerprint fingerprint = currentFingerprint();
    // Without a name, the fingerprint's suggested name is used. The display count is read before
    // the fingerprint is moved into the profile.
    const QString profileName = name ? *name : fingerprint.suggestedName();
    const qint64 displayCount = fingerprint.displayCount;
    DisplayProfile profile =
        DisplayProfile::make(profileName, std::move(fingerprint), defaultLayoutId, services_.clock);
    profilesEdited([profile](std::vector<DisplayProfile>& list) { list.push_back(profile); });
    setCurrentProfile(profile);
    setPendingNewFingerprint(std::nullopt);
    log(QStringLiteral("Created profile '%1' with %2 displays").arg(profileName).arg(displayCount));
    return profile;
}

void DisplayProfileManager::renameProfile(const QUuid& id, const QString& name) {
    // An unknown id is ignored. The renamed copy is made before the edit, because the edit works
    // on the list the pointer refers to.
    const DisplayProfile* profile = findProfile(id);
    if (!profile)
        return;
    DisplayProfile renamed = *profile;
    renamed.name = name;
    profilesEdited([id, name](std::vector<DisplayProfile>& list) {
        for (DisplayProfile& p : list) {
            if (p.id == id)
                p.name = name;
        }
    });
    if (currentProfile_ && currentProfile_->id == id)
        setCurrentProfile(renamed);
    log(QStringLiteral("Renamed profile to '%1'").arg(name));
}

void DisplayProfileManager::setDefaultLayout(const QUuid& profileId,
                                             std::optional<QUuid> layoutId) {
    // An empty layoutId clears the default. The layout is looked up only to name it in the log.
    const DisplayProfile* profile = findProfile(profileId);
    if (!profile)
        return;
    const QString profileName = profile->name;
    profilesEdited([profileId, layoutId](std::vector<DisplayProfile>& list) {
        for (DisplayProfile& p : list) {
            if (p.id == profileId)
                p.defaultLayoutId = layoutId;
        }
    });
    std::optional<Layout> layout;
    if (layoutId)
        layout = services_.layoutWithId(*layoutId);
    log(QStringLiteral("Set default layout for '%1' to '%2'")
            .arg(profileName, layout ? layout->name : QStringLiteral("none")));
}

// The pointer refers into the stored list and should not be used after the next edit.
const DisplayProfile* DisplayProfileManager::findProfile(const QUuid& id) const {
    for (const DisplayProfile& profile : profiles()) {
        if (profile.id == id)
            return &profile;
    }
    return nullptr;
}

void DisplayProfileManager::markSeen(const QUuid& id) {
    // An unknown id does nothing. A known one stamps the clock's time and schedules a save.
    if (!findProfile(id))
        return;
    const Timestamp seen = Timestamp::fromDateTime(services_.clock.now());
    profilesEdited([id, seen](std::vector<DisplayProfile>& list) {
        for (DisplayProfile& p : list) {
            if (p.id == id)
                p.lastSeenAt = seen;
        }
    });
}

// Every edit signals at once and restarts the debounced save.
void DisplayProfileManager::profilesEdited(StoredList<DisplayProfile>::Edit edit) {
    // The first change after an unreadable load is the user's own list; from then on it is
    // what gets stored.
    list_.edit(std::move(edit));
    saveTimer_.start();
    Q_EMIT profilesChanged();
}

void DisplayProfileManager::setCurrentProfile(std::optional<DisplayProfile> profile) {
    // Equal values emit nothing, so repeated matches of the same profile stay quiet.
    if (currentProfile_ == profile)
        return;
    currentProfile_ = std::move(profile);
    Q_EMIT currentProfileChanged();
}

void DisplayProfileManager::setPendingNewFingerprint(
    std::optional<DisplayFingerprint> fingerprint) {
    if (pendingNewFingerprint_ == fingerprint)
        return;
    pendingNewFingerprint_ = std::move(fingerprint);
    Q_EMIT pendingNewFingerprintChanged();
}

QCoro::Task<> DisplayProfileManager::postAutoApplyNotification(QString layoutName,
                                                               QString profileName) {
    // A fresh UUID in each id keeps every notification distinct. The names are isolated so
    // right-to-left text does not reorder the sentence around them.
    UserNotification notification{
        QStringLiteral("tavorin.autoApply.") + uuidText(QUuid::createUuid()),
        QStringLiteral("Layout Applied"),
        QStringLiteral("Applied '") + isolatedText(layoutName) + QStringLiteral("' — ") +
            isolatedText(profileName) + QStringLiteral(" detected"),
    };
    if (!services_.notifier)
        co_return;
    const std::optional<QString> error = co_await services_.notifier->post(std::move(notification));
    if (error)
        logLine(prefixed(QStringLiteral("Failed to post notification — ") + *error));
}

QCoro::Task<>
DisplayProfileManager::postNewConfigurationNotification(DisplayFingerprint fingerprint) {
    // The body is the display count text, then each name isolated and joined by " + ", then the
    // prompt to save a profile.
    UserNotification notification{
        QStringLiteral("tavorin.newConfig.") + uuidText(QUuid::createUuid()),
        QStringLiteral("New Display Configuration"),
        displayCountText(fingerprint.displayCount) + QStringLiteral(": ") +
            joinIsolated(fingerprint.names(), QStringLiteral(" + ")) +
            QStringLiteral(". Open Tavorin to save as a profile."),
    };
    if (!services_.notifier)
        co_return;
    const std::optional<QString> error = co_await services_.notifier->post(std::move(notification));
    if (error)
        logLine(prefixed(QStringLiteral("Failed to post new config notification — ") + *error));
}

} // namespace tavorin
