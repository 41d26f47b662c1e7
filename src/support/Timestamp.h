// An instant stored as seconds since 2001-01-01T00:00:00Z, the epoch of every stored document.
// Kept as a double so a value read from a file writes back bit for bit.
#pragma once

#include <QDateTime>

#include <compare>

namespace tavorin {

struct Timestamp {
    double secondsSinceReference = 0.0;

    static QDateTime referenceDate();
    static Timestamp fromDateTime(const QDateTime& when);
    QDateTime toDateTime() const;

    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

} // namespace tavorin
