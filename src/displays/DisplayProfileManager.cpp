#include "displays/DisplayProfileManager.h"

#include "model/DisplayProfileJson.h"
#include "platform/DisplayEvents.h"
#include "platform/Notifier.h"
#include "platform/ScreenSource.h"
#include "store/Preferences.h"
#include "store/UnreadableCopy.h"
#include "support/Clock.h"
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
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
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

const QString DisplayProfileManager::storageKey =
    QStringLiteral("com.brontel.tavorin.displayProfiles");
const QString DisplayProfileManager::autoApplyKey =
    QStringLiteral("com.brontel.tavorin.autoApplyEnabled");
const QString DisplayProfileManager::delayKey =
    QStringLiteral("com.brontel.tavorin.displayChangeDelay");

DisplayProfileManager::DisplayProfileManager(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    settleTimer_.setSingleShot(true);
    // A coarse timer may fire a little early; the delay is a promise of quiet.
    settleTimer_.setTimerType(Qt::PreciseTimer);
    connect(&settleTimer_, &QTimer::timeout, this, &DisplayProfileManager::processDisplayChange);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDebounceMs);
    connect(&saveTimer_, &QTimer::timeout, this, &DisplayProfileManager::saveProfiles);

    isAutoApplyEnabled_ = services_.preferences.boolean(autoApplyKey);
    loadProfiles();
    // The list as loaded counts as a change, so it is written once shortly after start-up,
    // unless that would put an empty list over one that could not be read.
    if (!storedListUnreadable_)
        saveTimer_.start();
    registerDisplayCallback();
    if (services_.events) {
        connect(services_.events, &DisplayEvents::screenParametersChanged, this, [this] {
            log(QStringLiteral("NSApplication.didChangeScreenParametersNotification fired"));
            scheduleFingerprint();
        });
    }
    log(QStringLiteral("Initialized with %1 saved profiles, autoApply=%2")
            .arg(profiles_.size())
            .arg(isAutoApplyEnabled_ ? QStringLiteral("true") : QStringLiteral("false")));
}

DisplayProfileManager::~DisplayProfileManager() {
    if (services_.events)
        services_.events->removeReconfigurationCallback();
}

void DisplayProfileManager::loadProfiles() {
    const std::optional<QByteArray> stored = services_.preferences.bytes(storageKey);
    if (!stored) {
        log(QStringLiteral("No saved profiles found"));
        return;
    }
    DisplayProfilesDecoding decoded = decodeDisplayProfiles(*stored);
    if (!decoded.ok) {
        log(QStringLiteral("Failed to load profiles — ") + decoded.error);
        storedListUnreadable_ = true;
        const UnreadableCopy copy = keepUnreadableCopy(services_.preferences.directory(),
                                                       QStringLiteral("displayProfiles"), *stored);
        if (!copy.ok())
            log(QStringLiteral("Could not keep a copy of the unreadable profiles at ") + copy.path +
                QStringLiteral(" - ") + copy.error);
        else if (!copy.alreadyKept)
            log(QStringLiteral("Kept a copy of the unreadable profiles at ") + copy.path);
        return;
    }
    profiles_ = std::move(decoded.profiles);
    log(QStringLiteral("Loaded %1 profiles").arg(profiles_.size()));
}

bool DisplayProfileManager::saveProfiles() {
    saveTimer_.stop();
    if (storedListUnreadable_) {
        log(QStringLiteral("Not saving profiles — the stored list could not be read and has not "
                           "been changed since"));
        return false;
    }
    const DisplayProfilesEncoding encoded = encodeDisplayProfiles(profiles_);
    if (!encoded.ok) {
        log(QStringLiteral("Failed to save profiles — ") + encoded.error);
        return false;
    }
    if (!services_.preferences.setBytes(storageKey, encoded.bytes)) {
        log(QStringLiteral("Failed to save profiles — ") + services_.preferences.lastWriteError());
        return false;
    }
    log(QStringLiteral("Saved %1 profiles").arg(profiles_.size()));
    return true;
}

void DisplayProfileManager::registerDisplayCallback() {
    if (!services_.events)
        return;
    connect(services_.events, &DisplayEvents::displayReconfigured, this,
            &DisplayProfileManager::handleDisplayReconfiguration);
    const int result = services_.events->registerReconfigurationCallback();
    if (result == 0)
        log(QStringLiteral("Registered CGDisplay reconfiguration callback"));
    else
        log(QStringLiteral("Failed to register CGDisplay callback: %1").arg(result));
}

void DisplayProfileManager::setAutoApplyEnabled(bool enabled) {
    if (isAutoApplyEnabled_ == enabled)
        return;
    isAutoApplyEnabled_ = enabled;
    services_.preferences.setBoolean(autoApplyKey, enabled);
    Q_EMIT isAutoApplyEnabledChanged();
}

void DisplayProfileManager::handleDisplayReconfiguration(quint32 displayId, quint32 flags) {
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
    return stored > 0 ? stored : defaultDelaySeconds;
}

void DisplayProfileManager::scheduleFingerprint() {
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
    return tavorin::findBestMatch(fingerprint, profiles_);
}

void DisplayProfileManager::processDisplayChange() {
    lastDisplayChange_ = services_.clock.now();
    Q_EMIT lastDisplayChangeChanged();

    const DisplayFingerprint fingerprint = currentFingerprint();
    log(QStringLiteral("Current fingerprint: %1 displays — %2")
            .arg(fingerprint.displayCount)
            .arg(fingerprint.joinedNames(QStringLiteral(", "))));

    const std::optional<ProfileMatch> match = findBestMatch(fingerprint);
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
    markSeen(profile.id);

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
    autoApply(std::move(*layout), profile.name);
    Q_EMIT displayChangeProcessed();
}

QCoro::Task<> DisplayProfileManager::autoApply(Layout layout, QString profileName) {
    QPointer<DisplayProfileManager> self(this);
    const QString layoutName = layout.name;
    co_await services_.applyLayout(std::move(layout));
    if (!self)
        co_return;
    co_await postAutoApplyNotification(layoutName, profileName);
    if (self)
        Q_EMIT autoApplyFinished();
}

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

DisplayProfile DisplayProfileManager::createProfile(const std::optional<QString>& name,
                                                    std::optional<QUuid> defaultLayoutId) {
    DisplayFingerprint fingerprint = currentFingerprint();
    const QString profileName = name ? *name : fingerprint.suggestedName();
    const qint64 displayCount = fingerprint.displayCount;
    DisplayProfile profile =
        DisplayProfile::make(profileName, std::move(fingerprint), defaultLayoutId, services_.clock);
    profiles_.push_back(profile);
    profilesEdited();
    setCurrentProfile(profile);
    setPendingNewFingerprint(std::nullopt);
    log(QStringLiteral("Created profile '%1' with %2 displays").arg(profileName).arg(displayCount));
    return profile;
}

void DisplayProfileManager::renameProfile(const QUuid& id, const QString& name) {
    DisplayProfile* profile = findProfile(id);
    if (!profile)
        return;
    profile->name = name;
    const DisplayProfile renamed = *profile;
    profilesEdited();
    if (currentProfile_ && currentProfile_->id == id)
        setCurrentProfile(renamed);
    log(QStringLiteral("Renamed profile to '%1'").arg(name));
}

void DisplayProfileManager::setDefaultLayout(const QUuid& profileId,
                                             std::optional<QUuid> layoutId) {
    DisplayProfile* profile = findProfile(profileId);
    if (!profile)
        return;
    profile->defaultLayoutId = layoutId;
    const QString profileName = profile->name;
    profilesEdited();
    std::optional<Layout> layout;
    if (layoutId)
        layout = services_.layoutWithId(*layoutId);
    log(QStringLiteral("Set default layout for '%1' to '%2'")
            .arg(profileName, layout ? layout->name : QStringLiteral("none")));
}

DisplayProfile* DisplayProfileManager::findProfile(const QUuid& id) {
    for (DisplayProfile& profile : profiles_) {
        if (profile.id == id)
            return &profile;
    }
    return nullptr;
}

void DisplayProfileManager::markSeen(const QUuid& id) {
    DisplayProfile* profile = findProfile(id);
    if (!profile)
        return;
    profile->lastSeenAt = Timestamp::fromDateTime(services_.clock.now());
    profilesEdited();
}

void DisplayProfileManager::profilesEdited() {
    // The first change after an unreadable load is the user's own list; from then on it is
    // what gets stored.
    storedListUnreadable_ = false;
    saveTimer_.start();
    Q_EMIT profilesChanged();
}

void DisplayProfileManager::setCurrentProfile(std::optional<DisplayProfile> profile) {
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
    UserNotification notification{
        QStringLiteral("tavorin.autoApply.") + uuidText(QUuid::createUuid()),
        QStringLiteral("Layout Applied"),
        QStringLiteral("Applied '") + layoutName + QStringLiteral("' — ") + profileName +
            QStringLiteral(" detected"),
    };
    if (!services_.notifier)
        co_return;
    const std::optional<QString> error = co_await services_.notifier->post(std::move(notification));
    if (error)
        logLine(prefixed(QStringLiteral("Failed to post notification — ") + *error));
}

QCoro::Task<>
DisplayProfileManager::postNewConfigurationNotification(DisplayFingerprint fingerprint) {
    UserNotification notification{
        QStringLiteral("tavorin.newConfig.") + uuidText(QUuid::createUuid()),
        QStringLiteral("New Display Configuration"),
        QString::number(fingerprint.displayCount) + QStringLiteral(" display(s): ") +
            fingerprint.joinedNames(QStringLiteral(" + ")) +
            QStringLiteral(". Open Tavorin to save as a profile."),
    };
    if (!services_.notifier)
        co_return;
    const std::optional<QString> error = co_await services_.notifier->post(std::move(notification));
    if (error)
        logLine(prefixed(QStringLiteral("Failed to post new config notification — ") + *error));
}

} // namespace tavorin
