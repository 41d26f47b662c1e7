// The stored form of the display profile list: a JSON array of profile objects.
#pragma once

#include "model/Display.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace tavorin {

struct DisplayProfilesDecoding {
    bool ok = false;
    std::vector<DisplayProfile> profiles;
    QString error;
};

// Any missing required key, wrong type or out-of-range integer makes the whole document
// unreadable; unknown keys are ignored and "defaultLayoutId" may be missing or null.
DisplayProfilesDecoding decodeDisplayProfiles(QByteArrayView json);

struct DisplayProfilesEncoding {
    bool ok = false;
    QByteArray bytes;
    QString error;
};

// Compact UTF-8. Fails, rather than writing null, on a timestamp that is not a finite number.
DisplayProfilesEncoding encodeDisplayProfiles(const std::vector<DisplayProfile>& profiles);

} // namespace tavorin
