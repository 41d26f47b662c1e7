/*
 * Adapts DisplayProfileManager for the QML menu. Most reads go straight to the manager. The live
 * configuration and fingerprint are the exception: readDisplays() caches them at construction and
 * on refresh(). The manager's signals for profiles, current profile and pending fingerprint are
 * passed on as changed(). Actions take ids as QML strings and filter names before handing them to
 * the manager.
 */
#include "ui/DisplayState.h"

#include "displays/DisplayProfileManager.h"
#include "model/FieldRules.h"
#include "support/BidiText.h"
#include "support/CountText.h"
#include "support/UuidText.h"

namespace tavorin {

namespace {

// A name the stored profiles can hold: not empty, and not so long that they could not be read
// back.
bool storable(const QString& name) {
    return !name.isEmpty() && !nameLengthProblem(name);
}

// The names the displays report, each kept to its own direction.
QString displayNames(const DisplayFingerprint& fingerprint) {
    return joinIsolated(fingerprint.names(), QStringLiteral(" + "));
}

std::optional<QUuid> optionalId(const QString& text) {
    const QUuid id(text);
    // Empty text or text that does not parse as a uuid gives nullopt, meaning no layout.
    return text.isEmpty() || id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

} // namespace

DisplayState::DisplayState(DisplayProfileManager& displays, LiveConfiguration live, QObject* parent)
    : QObject(parent), displays_(displays), live_(std::move(live)) {
    readDisplays();
    // All three signals map to the one changed(), so every property rereads together.
    for (const auto signal :
         {&DisplayProfileManager::profilesChanged, &DisplayProfileManager::currentProfileChanged,
          &DisplayProfileManager::pendingNewFingerprintChanged})
        connect(&displays_, signal, this, &DisplayState::changed);
    // A processed display change has to reread the cached displays before emitting, so it goes
    // through refresh() rather than straight to changed().
    connect(&displays_, &DisplayProfileManager::displayChangeProcessed, this,
            &DisplayState::refresh);
    connect(&displays_, &DisplayProfileManager::isAutoApplyEnabledChanged, this,
            &DisplayState::autoApplyEnabledChanged);
}

bool DisplayState::autoApplyEnabled() const {
    return displays_.isAutoApplyEnabled();
}

void DisplayState::setAutoApplyEnabled(bool enabled) {
    // A failed store is undone through the manager, so the property reads the stored value again.
    if (!displays_.setAutoApplyEnabled(enabled))
        displays_.takeBackAutoApply();
}

bool DisplayState::hasPendingConfiguration() const {
    return displays_.pendingNewFingerprint().has_value();
}

QString DisplayState::pendingDescription() const {
    const auto& pending = displays_.pendingNewFingerprint();
    if (!pending)
        return {};
    // The count text, a bullet, then the display names joined by " + ".
    return displayCountText(pending->displayCount) + QStringLiteral(" • ") + displayNames(*pending);
}

bool DisplayState::hasCurrentProfile() const {
    return displays_.currentProfile().has_value();
}

QString DisplayState::currentProfileName() const {
    const auto& current = displays_.currentProfile();
    return current ? current->name : QString();
}

int DisplayState::liveDisplayCount() const {
    return static_cast<int>(liveFingerprint_.displayCount);
}

QString DisplayState::liveDisplayNames() const {
    return displayNames(liveFingerprint_);
}

QString DisplayState::suggestedProfileName() const {
    return liveFingerprint_.suggestedName();
}

// Built anew on every read. Ids are given as text so QML can pass them back to the actions below,
// and a missing default layout is given as an empty string.
QVariantList DisplayState::profiles() const {
    QVariantList list;
    for (const DisplayProfile& profile : displays_.profiles()) {
        list.append(QVariantMap{
            {QStringLiteral("id"), uuidText(profile.id)},
            {QStringLiteral("name"), profile.name},
            {QStringLiteral("summary"), displayNames(profile.fingerprint)},
            {QStringLiteral("singleDisplay"), profile.fingerprint.displayCount == 1},
            {QStringLiteral("defaultLayoutId"),
             profile.defaultLayoutId ? uuidText(*profile.defaultLayoutId) : QString()},
        });
    }
    return list;
}

void DisplayState::readDisplays() {
    // An empty function leaves the last configuration as it was; the fingerprint is still reread.
    if (live_)
        liveConfiguration_ = live_();
    liveFingerprint_ = displays_.currentFingerprint();
}

void DisplayState::refresh() {
    readDisplays();
    Q_EMIT changed();
}

void DisplayState::dismissPendingConfiguration() {
    displays_.dismissPendingNewFingerprint();
}

void DisplayState::renameCurrentProfile(const QString& name) {
    const auto& current = displays_.currentProfile();
    // No recognised profile, or a name that is empty or too long, changes nothing.
    if (current && storable(name))
        displays_.renameProfile(current->id, name);
}

void DisplayState::renameProfile(const QString& profileId, const QString& name) {
    if (storable(name))
        displays_.renameProfile(QUuid(profileId), name);
}

void DisplayState::toggleDefaultLayout(const QString& profileId, const QString& layoutId) {
    const QUuid profile(profileId);
    const QUuid layout(layoutId);
    for (const DisplayProfile& candidate : displays_.profiles()) {
        if (candidate.id != profile)
            continue;
        // Clears the default when it already equals this layout, otherwise sets it. A profile id
        // that matches no profile changes nothing.
        displays_.setDefaultLayout(profile, candidate.defaultLayoutId == layout
                                                ? std::nullopt
                                                : std::optional<QUuid>(layout));
        return;
    }
}

void DisplayState::saveDisplaySetupFor(const QString& layoutId) {
    // No name is passed; the layout id may be empty, giving a profile without a layout.
    displays_.createProfile(std::nullopt, optionalId(layoutId));
}

void DisplayState::createProfile(const QString& name, const QString& layoutId) {
    // Only the length is tested here, not emptiness as storable() does.
    if (!nameLengthProblem(name))
        displays_.createProfile(name, optionalId(layoutId));
}

} // namespace tavorin
