// Reading schedule fields typed on the command line: "09:00-17:30" and day lists such as
// "mon,wed,fri", "weekdays", "weekends" or "daily".
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tavorin {

struct TimeRange {
    int startHour = 0;
    int startMinute = 0;
    int endHour = 0;
    int endMinute = 0;
};

// "HH:MM-HH:MM" (a one-digit hour too) with hours 0-23 and minutes 00-59, spaces allowed
// around the parts; an en dash works as the separator too. Nothing else, not even a newline.
std::optional<TimeRange> parseTimeRange(const QString& text);

// Seven flags, Monday first. Accepts "daily" (or "every day", "all"), "weekdays", "weekends",
// or a comma-separated list of English day names or their first three letters, any case;
// ranges like "mon-fri" too. Nothing on an unknown word, an empty selection or a control
// character.
std::optional<std::vector<bool>> parseDays(const QString& text);

} // namespace tavorin
