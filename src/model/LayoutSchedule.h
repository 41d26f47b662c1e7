// A schedule: a layout to apply when a daily time window opens on chosen days of the week.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <vector>

namespace tavorin {

class Clock;

struct LayoutSchedule {
    QUuid id;
    QUuid layoutId; // not checked against the layout store
    bool enabled = true;
    QString name;
    // Hours 0-23 and minutes 0-59 (scheduleProblem in FieldRules.h checks every way in).
    qint64 startHour = 0;
    qint64 startMinute = 0;
    qint64 endHour = 0;
    qint64 endMinute = 0;
    // Index 0 is Monday, 6 is Sunday.
    std::vector<bool> daysOfWeek = std::vector<bool>(7, false);

    // Whether the window holds `when` in local time. The day tested is always the day of
    // `when`, so the part of a window past midnight counts only if the next day is selected.
    // The end minute is outside the window; a window whose start equals its end never opens.
    bool isActiveAt(const QDateTime& when) const;
    bool isActiveNow(const Clock& clock) const;

    // "09:00 – 17:30"
    QString timeRangeText() const;
    // "Every day", "Weekdays", "Weekends", "No days" or the short day names, "Mon, Wed, Fri".
    QString daysText(const QLocale& locale = QLocale()) const;

    friend bool operator==(const LayoutSchedule&, const LayoutSchedule&) = default;
};

} // namespace tavorin
