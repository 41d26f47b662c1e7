// The stored schedules document: a JSON array of schedule objects, every key required.
#pragma once

#include "model/LayoutSchedule.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace tavorin {

struct SchedulesDecoding {
    bool ok = false;
    std::vector<LayoutSchedule> schedules;
    QString error; // names the schedule and key at fault
};

// All or nothing: one missing key or wrong type makes the whole array unreadable.
SchedulesDecoding decodeSchedules(QByteArrayView json);

// Compact UTF-8, UUIDs in upper case.
QByteArray encodeSchedules(const std::vector<LayoutSchedule>& schedules);

} // namespace tavorin
