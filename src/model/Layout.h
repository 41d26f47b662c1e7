// A saved arrangement of windows and the displays it was taken on. Plain values: copied on
// read, replaced whole on write.
#pragma once

#include "support/Timestamp.h"

#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace tavorin {

class Clock;

struct DisplayResolution {
    qint64 width = 0;
    qint64 height = 0;

    friend bool operator==(const DisplayResolution&, const DisplayResolution&) = default;
};

struct MonitorConfiguration {
    qint64 displayCount = 0;
    std::vector<quint32> displayIds;
    QString description;
    std::optional<std::vector<DisplayResolution>> displayResolutions;
    std::optional<QStringList> displayNames;

    friend bool operator==(const MonitorConfiguration&, const MonitorConfiguration&) = default;
};

struct WindowInfo {
    QUuid id;
    QString appBundleId;
    QString appName;
    std::optional<QString> windowTitle;
    QRectF frame; // global top-left coordinates, decorations included
    quint32 displayId = 0;
    qint64 windowIndex = 0;
    qint64 zIndex = 0;
    bool isMinimized = false;
    std::optional<bool> isOtherSpace;
    // The virtual desktop it was on, from 0; -1 (allDesktops) when it showed on every one.
    // Unknown in layouts saved before desktops were recorded.
    std::optional<qint64> desktop;

    friend bool operator==(const WindowInfo& a, const WindowInfo& b);
};

struct Layout {
    QUuid id;
    QString name;
    QString icon;
    std::optional<QString> hotkey;
    std::optional<quint64> hotkeyModifiers;
    std::optional<quint16> hotkeyKeyCode;
    Timestamp createdAt;
    Timestamp updatedAt;
    MonitorConfiguration monitorConfig;
    std::vector<WindowInfo> windows;
    std::optional<QSet<QString>> excludedAppBundleIds;
    // Single windows left out when the layout is applied, by their `id`: one window of an
    // application whose other windows are placed. Absent in layouts saved before, and then
    // nothing is excluded this way.
    std::optional<QSet<QUuid>> excludedWindowIds;

    // A fresh layout: new id, both timestamps now, no hotkey and no exclusions.
    static Layout make(const QString& name, const QString& icon, MonitorConfiguration config,
                       std::vector<WindowInfo> windows, const Clock& clock);

    // The windows to act on when the layout is applied: neither their application nor the
    // window itself is excluded.
    std::vector<WindowInfo> includedWindows() const;
    bool isWindowExcluded(const WindowInfo& window) const;
    // It has windows, and every one of them is excluded: applying it places nothing.
    bool allWindowsExcluded() const;

    // Distinct application names of all windows, NFC-normalised, in Unicode scalar order.
    QStringList appNames() const;
    // How many virtual desktops its windows were on (a window on every desktop counts none);
    // 0 when none of its windows recorded a desktop.
    int desktopsSpanned() const;

    // Whether the displays saved with the layout are the ones connected now (`live`).
    bool matchesDisplays(const MonitorConfiguration& live) const;

    friend bool operator==(const Layout& a, const Layout& b);
};

} // namespace tavorin
