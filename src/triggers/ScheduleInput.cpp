/*
 * Parses typed schedule input: a time range such as "9:05-17:30" into its four numbers, and a day
 * list into seven flags, Monday first. Both return nothing for any input they cannot read in full.
 */
#include "triggers/ScheduleInput.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tavorin {

std::optional<TimeRange> parseTimeRange(const QString& text) {
    // Spaces only, and anchored at the very end: "$" alone would let a trailing newline in.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(" *([0-9]{1,2}):([0-9]{2}) *[-\u2013] *([0-9]{1,2}):([0-9]{2}) *")));
    // A hyphen or en dash separates the times, with spaces around allowed; hours take one or two
    // digits, minutes exactly two: "9:05 – 17:30" gives 9, 5, 17, 30.
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    TimeRange range{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                    match.captured(4).toInt()};
    // The pattern admits values such as 24:00 or 9:60, so limits are checked here; no order is
    // required, so "22:00-06:00" is kept as given.
    if (range.startHour > 23 || range.endHour > 23 || range.startMinute > 59 ||
        range.endMinute > 59)
        return std::nullopt;
    return range;
}

namespace {

std::optional<int> dayIndex(const QString& word) {
    static const QStringList names{QStringLiteral("monday"),    QStringLiteral("tuesday"),
                                   QStringLiteral("wednesday"), QStringLiteral("thursday"),
                                   QStringLiteral("friday"),    QStringLiteral("saturday"),
                                   QStringLiteral("sunday")};
    for (int i = 0; i < names.size(); ++i) {
        // A day matches its full name or its first three letters: "tue" gives 1, "tues" gives
        // nothing; the word must already be lower case.
        if (word == names[i] || (word.size() == 3 && names[i].startsWith(word)))
            return i;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<bool>> parseDays(const QString& text) {
    // A newline or any other control character is no part of a day list.
    if (std::ranges::any_of(text, [](QChar c) { return c.unicode() < 0x20; }))
        return std::nullopt;
    // trimmed() runs only after the control-character check, so a trailing newline is refused
    // instead of quietly stripped.
    const QString all = text.trimmed().toLower();
    if (all == QLatin1String("daily") || all == QLatin1String("every day") ||
        all == QLatin1String("all"))
        return std::vector<bool>(7, true);
    if (all == QLatin1String("weekdays"))
        return std::vector<bool>{true, true, true, true, true, false, false};
    if (all == QLatin1String("weekends"))
        return std::vector<bool>{false, false, false, false, false, true, true};

    std::vector<bool> days(7, false);
    // Each comma-separated part is one day or a range: "mon-wed, fri" sets indexes 0, 1, 2 and 4;
    // a part without "-" has one end, used as both first and last.
    for (const QString& raw : all.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        const QStringList ends = part.split(QLatin1Char('-'));
        // "mon-tue-wed" has three ends and is refused.
        if (ends.size() > 2)
            return std::nullopt;
        const auto first = dayIndex(ends.front().trimmed());
        const auto last = dayIndex(ends.back().trimmed());
        // An empty list or part, such as "" or "mon,", names no day and refuses the whole input.
        if (!first || !last)
            return std::nullopt;
        // A range may wrap past Sunday: "sat-mon".
        for (int i = *first;; i = (i + 1) % 7) {
            // "sat-mon" sets 5, 6 and then 0; "mon-mon" sets Monday only.
            days[std::size_t(i)] = true;
            if (i == *last)
                break;
        }
    }
    if (std::ranges::none_of(days, [](bool d) { return d; }))
        return std::nullopt;
    return days;
}

} // namespace tavorin
