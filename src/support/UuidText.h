// The one way identifiers are written, in files, logs and output alike: 8-4-4-4-12 upper-case
// hexadecimal digits without braces.
#pragma once

#include <QString>
#include <QUuid>

namespace tavorin {

inline QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace tavorin
