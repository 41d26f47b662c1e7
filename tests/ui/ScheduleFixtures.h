// Schedules for the scheduling page's tests: day sets, a Monday on the fixture's calendar and a
// schedule over whole hours.
#pragma once

#include "model/LayoutSchedule.h"

#include <QDateTime>
#include <QUuid>

#include <vector>

namespace tavorin::test {

inline const std::vector<bool> weekdays{true, true, true, true, true, false, false};
inline const std::vector<bool> weekends{false, false, false, false, false, true, true};
inline const std::vector<bool> everyDay(7, true);
inline const std::vector<bool> noDays(7, false);

// 2026-06-01 is a Monday. Local time, as the schedules read it.
inline QDateTime mondayAt(int hour, int minute) {
    return QDateTime(QDate(2026, 6, 1), QTime(hour, minute));
}

inline LayoutSchedule makeSchedule(const QString& name, const QUuid& layoutId, int startHour,
                                   int endHour, std::vector<bool> days = weekdays) {
    LayoutSchedule s;
    s.id = QUuid::createUuid();
    s.layoutId = layoutId;
    s.name = name;
    s.startHour = startHour;
    s.endHour = endHour;
    s.daysOfWeek = std::move(days);
    return s;
}

} // namespace tavorin::test
