#include "support/Timestamp.h"

#include <cmath>

#include <QTimeZone>

namespace tavorin {

QDateTime Timestamp::referenceDate() {
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

Timestamp Timestamp::fromDateTime(const QDateTime& when) {
    return {static_cast<double>(referenceDate().msecsTo(when)) / 1000.0};
}

QDateTime Timestamp::toDateTime() const {
    return referenceDate().addMSecs(
        static_cast<qint64>(std::llround(secondsSinceReference * 1000.0)));
}

} // namespace tavorin
