/*
 * Decides whether a schedule's weekly time window holds a given moment, and formats its days and
 * times for display. isActiveAt converts the moment to local time, selects the weekday from its
 * date, and compares minutes of the day. isActiveNow applies this to the clock's reading. The text
 * methods only read the fields.
 */
#include "model/LayoutSchedule.h"

#include "support/Clock.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace tavorin {

bool LayoutSchedule::isActiveAt(const QDateTime& when) const {
    if (!enabled || !when.isValid())
        return false;
    const QDateTime local = when.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (!date.isValid() || !time.isValid())
        return false;
    // dayOfWeek gives 1 for Monday through 7 for Sunday, so the index runs 0 to 6.
    const auto dayIndex = static_cast<std::size_t>(date.dayOfWeek() - 1); // Monday 0
    // A shorter vector, possible in a record made in code, treats the missing days as not
    // selected.
    if (dayIndex >= daysOfWeek.size() || !daysOfWeek[dayIndex])
        return false;

    // No reader accepts values outside the day, but a record made in code may hold any: those
    // compare as minutes, as they are, unless so large that the minute arithmetic would
    // overflow; such a window never opens.
    constexpr qint64 bound = 1'000'000;
    if (std::ranges::any_of(std::array{startHour, startMinute, endHour, endMinute},
                            [](qint64 v) { return v < -bound || v > bound; }))
        return false;
    // Seconds are dropped, so 09:00:59 counts as minute 540.
    const qint64 now = qint64(time.hour()) * 60 + time.minute();
    const qint64 start = startHour * 60 + startMinute;
    const qint64 end = endHour * 60 + endMinute;
    // For example, 09:00 to 17:30 gives start 540 and end 1050. Minute 1049 is inside the window;
    // 17:30, minute 1050, is not.
    if (end >= start)
        return start <= now && now < end;
    // For example, 22:00 to 06:00 gives start 1320 and end 360. 23:15 (1395) and 05:59 (359) are
    // inside the window; 06:00 (360) is not.
    return now >= start || now < end; // the window crosses midnight
}

bool LayoutSchedule::isActiveNow(const Clock& clock) const {
    return isActiveAt(clock.now());
}

QString LayoutSchedule::timeRangeText() const {
    const auto twoDigits = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return twoDigits(startHour) + QLatin1Char(':') + twoDigits(startMinute) +
           QStringLiteral(" \u2013 ") + twoDigits(endHour) + QLatin1Char(':') +
           twoDigits(endMinute);
}

QString LayoutSchedule::daysText(const QLocale& locale) const {
    QStringList names;
    // Entries past the seventh are ignored when listing names.
    const std::size_t considered = std::min<std::size_t>(daysOfWeek.size(), 7);
    for (std::size_t i = 0; i < considered; ++i) {
        if (daysOfWeek[i])
            names << locale.dayName(int(i) + 1, QLocale::ShortFormat); // 1 is Monday
    }
    if (names.isEmpty())
        return QStringLiteral("No days");
    // All seven days selected wins over the weekday and weekend patterns.
    if (names.size() == 7)
        return QStringLiteral("Every day");
    // The whole vector is compared, so a vector longer than seven never reads "Weekdays" or
    // "Weekends" and falls through to the joined names.
    if (daysOfWeek == std::vector<bool>{true, true, true, true, true, false, false})
        return QStringLiteral("Weekdays");
    if (daysOfWeek == std::vector<bool>{false, false, false, false, false, true, true})
        return QStringLiteral("Weekends");
    return names.join(QStringLiteral(", "));
}

} // namespace tavorin
