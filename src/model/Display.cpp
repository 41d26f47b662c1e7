/*
 * Turns a list of screens into a display fingerprint, gives the fingerprint a default name, and
 * stamps new profiles. fromScreens keeps the numbered screens, truncates their geometry to whole
 * points and sorts them by originX. Its count is the number of displays it kept. suggestedName
 * reads that count and the built-in flags to choose a label. make copies a fingerprint into a
 * profile with a new id and the injected clock's time.
 */
#include "model/Display.h"

#include "platform/ScreenSource.h"
#include "support/Clock.h"

#include <algorithm>
#include <cmath>

namespace tavorin {

namespace {

// Frame values are finite and within range in every configuration a screen reports.
qint64 truncated(double value) {
    // Truncation goes toward zero, so 1439.9 becomes 1439 and -0.5 becomes 0; fractional frames
    // from the screen source never round up into a neighbouring display.
    return static_cast<qint64>(std::trunc(value));
}

} // namespace

bool operator==(const DisplayInfo& a, const DisplayInfo& b) {
    // The plain string compare runs first; both names are normalised only when their raw text
    // differs, so the common case costs no normalisation.
    return a.displayId == b.displayId && a.width == b.width && a.height == b.height &&
           a.originX == b.originX && a.originY == b.originY && a.isBuiltIn == b.isBuiltIn &&
           (a.localizedName == b.localizedName ||
            a.localizedName.normalized(QString::NormalizationForm_C) ==
                b.localizedName.normalized(QString::NormalizationForm_C));
}

DisplayFingerprint DisplayFingerprint::fromScreens(const std::vector<Screen>& screens) {
    DisplayFingerprint fingerprint;
    for (const Screen& screen : screens) {
        // A screen without a number is dropped, so it counts neither in displays nor in
        // displayCount.
        if (!screen.number)
            continue;
        DisplayInfo info;
        info.displayId = *screen.number;
        info.width = truncated(screen.frame.width());
        info.height = truncated(screen.frame.height());
        info.localizedName = screen.name;
        info.originX = truncated(screen.frame.x());
        info.originY = truncated(screen.frame.y());
        info.isBuiltIn = screen.builtIn;
        fingerprint.displays.push_back(std::move(info));
    }
    std::stable_sort(
        fingerprint.displays.begin(), fingerprint.displays.end(),
        [](const DisplayInfo& a, const DisplayInfo& b) { return a.originX < b.originX; });
    // The count is taken after filtering, which makes it equal to the number of displays kept, not
    // to screens.size().
    fingerprint.displayCount = static_cast<qint64>(fingerprint.displays.size());
    return fingerprint;
}

QString DisplayFingerprint::suggestedName() const {
    // displayCount is stored apart from the list, so a fingerprint read from elsewhere can claim
    // one display and list none; that case gets a generic name.
    if (displayCount == 1) {
        if (displays.empty())
            return QStringLiteral("Single Display");
        return displays.front().isBuiltIn ? QStringLiteral("Laptop Only")
                                          : displays.front().localizedName;
    }
    // Examples: built-in plus one external gives "Desk Setup"; built-in plus two externals with
    // displayCount 3 gives "Desk Setup (3 Displays)"; two externals alone give "2 Displays".
    const auto external = std::count_if(displays.begin(), displays.end(),
                                        [](const DisplayInfo& d) { return !d.isBuiltIn; });
    // A built-in display exists exactly when fewer displays are external than are listed.
    const bool hasBuiltIn = external < static_cast<qint64>(displays.size());
    if (hasBuiltIn && external > 0) {
        if (external == 1)
            return QStringLiteral("Desk Setup");
        // The number printed is displayCount, not the length of displays, even where the two
        // differ.
        return QStringLiteral("Desk Setup (%1 Displays)").arg(displayCount);
    }
    return QStringLiteral("%1 Displays").arg(displayCount);
}

QStringList DisplayFingerprint::names() const {
    QStringList names;
    for (const DisplayInfo& display : displays)
        names.append(display.localizedName);
    return names;
}

QString DisplayFingerprint::joinedNames(const QString& separator) const {
    return names().join(separator);
}

DisplayProfile DisplayProfile::make(const QString& name, DisplayFingerprint fingerprint,
                                    std::optional<QUuid> defaultLayoutId, const Clock& clock) {
    DisplayProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.fingerprint = std::move(fingerprint);
    profile.defaultLayoutId = defaultLayoutId;
    profile.isAutoApplyEnabled = true;
    // The time comes from the clock argument, not the system, and lastSeenAt copies createdAt so a
    // new profile reads as just seen.
    profile.createdAt = Timestamp::fromDateTime(clock.now());
    profile.lastSeenAt = profile.createdAt;
    return profile;
}

QString DisplayProfile::displaySummary() const {
    return fingerprint.joinedNames(QStringLiteral(" + "));
}

} // namespace tavorin
