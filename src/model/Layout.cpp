/*
 * Implements equality and read-only queries on layout records. The queries compare frames exactly,
 * filter windows through the two optional exclusion sets, count desktops, list application names,
 * and match saved displays against the live ones. Each query stands alone and reads only the
 * record; anonymous helpers supply exact comparison, scalar ordering and resolution text.
 */
#include "model/Layout.h"

#include "support/Clock.h"

#include <algorithm>
#include <set>

namespace tavorin {

namespace {

// Frames compare by exact coordinates: QRectF's own operator== is fuzzy.
bool sameRect(const QRectF& a, const QRectF& b) {
    // Any change in a coordinate, however small, makes two windows differ. A NaN coordinate makes
    // a window unequal even to itself.
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Orders by Unicode scalar value; QString::compare orders by UTF-16 code unit, which puts
// characters beyond the basic plane before U+E000..U+FFFF.
bool scalarLess(const QString& a, const QString& b) {
    // toUcs4 turns each surrogate pair into one value. For example, U+1F600 then sorts after
    // U+FF21, whereas its first code unit, 0xD83D, would sort before 0xFF21.
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

QSet<QString> resolutionTexts(const std::vector<DisplayResolution>& resolutions) {
    QSet<QString> texts;
    for (const auto& r : resolutions)
        texts.insert(QString::number(r.width) + u'x' + QString::number(r.height));
    return texts;
}

} // namespace

bool operator==(const WindowInfo& a, const WindowInfo& b) {
    // Every field is compared; the frame is compared exactly through sameRect.
    return a.id == b.id && a.appBundleId == b.appBundleId && a.appName == b.appName &&
           a.windowTitle == b.windowTitle && sameRect(a.frame, b.frame) &&
           a.displayId == b.displayId && a.windowIndex == b.windowIndex && a.zIndex == b.zIndex &&
           a.isMinimized == b.isMinimized && a.isOtherSpace == b.isOtherSpace &&
           a.desktop == b.desktop;
}

bool operator==(const Layout& a, const Layout& b) {
    // Windows are compared in order, element by element. The optional fields must agree both on
    // whether they are present and on their values.
    return a.id == b.id && a.name == b.name && a.icon == b.icon && a.hotkey == b.hotkey &&
           a.hotkeyModifiers == b.hotkeyModifiers && a.hotkeyKeyCode == b.hotkeyKeyCode &&
           a.createdAt == b.createdAt && a.updatedAt == b.updatedAt &&
           a.monitorConfig == b.monitorConfig && a.windows == b.windows &&
           a.excludedAppBundleIds == b.excludedAppBundleIds &&
           a.excludedWindowIds == b.excludedWindowIds;
}

Layout Layout::make(const QString& name, const QString& icon, MonitorConfiguration config,
                    std::vector<WindowInfo> windows, const Clock& clock) {
    Layout layout;
    // A new random id, so two layouts made from the same input still differ.
    layout.id = QUuid::createUuid();
    layout.name = name;
    layout.icon = icon;
    layout.createdAt = Timestamp::fromDateTime(clock.now());
    // A single clock reading serves both fields, so they are exactly equal.
    layout.updatedAt = layout.createdAt;
    layout.monitorConfig = std::move(config);
    layout.windows = std::move(windows);
    return layout;
}

std::vector<WindowInfo> Layout::includedWindows() const {
    // With both sets absent or empty, every window is returned without a lookup for each one.
    if ((!excludedAppBundleIds || excludedAppBundleIds->isEmpty()) &&
        (!excludedWindowIds || excludedWindowIds->isEmpty()))
        return windows;
    std::vector<WindowInfo> included;
    for (const auto& window : windows) {
        if (!isWindowExcluded(window))
            included.push_back(window);
    }
    return included;
}

bool Layout::isWindowExcluded(const WindowInfo& window) const {
    // An absent set excludes nothing.
    return (excludedAppBundleIds && excludedAppBundleIds->contains(window.appBundleId)) ||
           (excludedWindowIds && excludedWindowIds->contains(window.id));
}

bool Layout::allWindowsExcluded() const {
    // all_of is true for an empty range, so the explicit check makes a layout with no windows
    // return false.
    return !windows.empty() && std::all_of(windows.begin(), windows.end(),
                                           [this](const auto& w) { return isWindowExcluded(w); });
}

int Layout::desktopsSpanned() const {
    std::set<qint64> desktops;
    for (const WindowInfo& window : windows)
        if (window.desktop && *window.desktop >= 0)
            desktops.insert(*window.desktop);
    return static_cast<int>(desktops.size());
}

QStringList Layout::appNames() const {
    QStringList names;
    for (const auto& window : windows) {
        // After NFC, "é" written as e plus a combining accent and the precomposed "é" count as one
        // name.
        const QString appName = window.appName.normalized(QString::NormalizationForm_C);
        if (!names.contains(appName))
            names.append(appName);
    }
    // Duplicates were dropped above; the sort alone sets the final order.
    std::sort(names.begin(), names.end(), scalarLess);
    return names;
}

// Checks run in order. An exact match accepts. A different display count rejects. If both sides
// have names, equal name sets accept; unequal names fall through to resolutions. Missing
// resolutions on either side reject. For example, saved names {Left, Right} match live names
// {Right, Left} even when the display ids differ.
bool Layout::matchesDisplays(const MonitorConfiguration& live) const {
    const MonitorConfiguration& saved = monitorConfig;
    if (saved == live)
        return true;
    if (saved.displayCount != live.displayCount)
        return false;
    if (saved.displayNames && live.displayNames &&
        QSet<QString>(saved.displayNames->begin(), saved.displayNames->end()) ==
            QSet<QString>(live.displayNames->begin(), live.displayNames->end()))
        return true;
    if (!saved.displayResolutions || !live.displayResolutions)
        return false;
    // Past the first equality test, display ids and the description play no part.
    return resolutionTexts(*saved.displayResolutions) == resolutionTexts(*live.displayResolutions);
}

} // namespace tavorin
