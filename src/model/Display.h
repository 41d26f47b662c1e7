// Snapshots of the connected displays and the profiles saved from them. Plain values: copied
// on read, replaced whole on write.
#pragma once

#include "support/Timestamp.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace tavorin {

class Clock;
struct Screen;

// One connected display. Geometry is in whole points in the screens' bottom-left space.
struct DisplayInfo {
    quint32 displayId = 0;
    qint64 width = 0;
    qint64 height = 0;
    QString localizedName;
    qint64 originX = 0;
    qint64 originY = 0;
    bool isBuiltIn = false;

    // Names compare under canonical equivalence (NFC).
    friend bool operator==(const DisplayInfo& a, const DisplayInfo& b);
};

// The displays connected at one moment, ordered by originX.
struct DisplayFingerprint {
    // Stored and compared on its own, although every fingerprint taken here has it equal to
    // the length of `displays`.
    qint64 displayCount = 0;
    std::vector<DisplayInfo> displays;

    // Screens without a display number are left out; the rest are ordered by originX with a
    // stable sort, so displays stacked vertically keep the order of the screens list.
    static DisplayFingerprint fromScreens(const std::vector<Screen>& screens);

    // A default profile name for this configuration.
    QString suggestedName() const;

    // The display names in fingerprint order, and joined by `separator`.
    QStringList names() const;
    QString joinedNames(const QString& separator) const;

    friend bool operator==(const DisplayFingerprint&, const DisplayFingerprint&) = default;
};

struct DisplayProfile {
    QUuid id;
    QString name;
    DisplayFingerprint fingerprint;
    std::optional<QUuid> defaultLayoutId;
    bool isAutoApplyEnabled = true;
    Timestamp createdAt;
    Timestamp lastSeenAt;

    // A fresh profile: new id, automatic application allowed, both timestamps now.
    static DisplayProfile make(const QString& name, DisplayFingerprint fingerprint,
                               std::optional<QUuid> defaultLayoutId, const Clock& clock);

    // The display names in stored order, joined by " + ".
    QString displaySummary() const;

    friend bool operator==(const DisplayProfile&, const DisplayProfile&) = default;
};

} // namespace tavorin
