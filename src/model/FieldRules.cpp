/*
 * Implements the per-field acceptance checks behind the limits declared with them; each returns
 * nothing or a reason. newNameProblem adds a blank test in front of nameLengthProblem.
 * scheduleProblem runs newNameProblem, then the four time fields and the day count, and returns
 * the first reason found.
 */
#include "model/FieldRules.h"

#include <cmath>

namespace tavorin {

const QStringList& layoutIconNames() {
    // The list is built once, on the first call, and the same object is returned to every caller.
    static const QStringList names = {
        QStringLiteral("rectangle.3.group"), QStringLiteral("curlybraces"),
        QStringLiteral("paintpalette.fill"), QStringLiteral("pencil.line"),
        QStringLiteral("video.fill"),        QStringLiteral("tv.fill"),
        QStringLiteral("message.fill"),      QStringLiteral("gamecontroller.fill"),
        QStringLiteral("headphones"),        QStringLiteral("at"),
    };
    return names;
}

std::optional<QString> nameLengthProblem(const QString& name) {
    // QString::size counts UTF-16 code units, so a name of 256 units passes and 257 is refused
    // even if it shows fewer characters.
    if (name.size() > maxNameLength)
        return QStringLiteral("a name holds at most %1 characters, this one has %2")
            .arg(maxNameLength)
            .arg(name.size());
    return std::nullopt;
}

std::optional<QString> newNameProblem(const QString& name) {
    // Trimming first makes a name of only spaces count as empty, not merely short.
    if (name.trimmed().isEmpty())
        return QStringLiteral("the name is empty");
    return nameLengthProblem(name);
}

std::optional<QString> iconProblem(const QString& icon) {
    if (!layoutIconNames().contains(icon))
        return QStringLiteral("unknown icon '%1'; choose one of: %2")
            .arg(icon.left(maxNameLength), layoutIconNames().join(QStringLiteral(", ")));
    return std::nullopt;
}

std::optional<QString> frameProblem(const QRectF& frame) {
    const auto coordinate = [](double v) {
        // isfinite is tested first, so NaN and infinities are refused before any range compare.
        return std::isfinite(v) && v >= minFrameCoordinate && v <= maxFrameCoordinate;
    };
    // A width or height below 1, such as 0 or 0.5, is refused, as is anything past maxFrameExtent.
    const auto extent = [](double v) { return std::isfinite(v) && v >= 1 && v <= maxFrameExtent; };
    if (coordinate(frame.x()) && coordinate(frame.y()) && extent(frame.width()) &&
        extent(frame.height()))
        return std::nullopt;
    return QStringLiteral("[[%1, %2], [%3, %4]] is no frame a window can have: x and y lie "
                          "within %5 to %6, width and height within 1 to %7")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(minFrameCoordinate)
        .arg(maxFrameCoordinate)
        .arg(maxFrameExtent);
}

std::optional<QString> scheduleProblem(const LayoutSchedule& s) {
    if (const auto problem = newNameProblem(s.name))
        return QStringLiteral("key \"name\": ") + *problem;
    // Fields are checked in the order below and the first failure is returned; for example
    // startMinute 60 gives 'key "startMinute": 60 is outside 0 to 59'.
    const auto outside = [](const char* key, qint64 value, int last) -> std::optional<QString> {
        if (value >= 0 && value <= last)
            return std::nullopt;
        return QStringLiteral("key \"%1\": %2 is outside 0 to %3").arg(key).arg(value).arg(last);
    };
    if (auto p = outside("startHour", s.startHour, 23))
        return p;
    if (auto p = outside("startMinute", s.startMinute, 59))
        return p;
    if (auto p = outside("endHour", s.endHour, 23))
        return p;
    if (auto p = outside("endMinute", s.endMinute, 59))
        return p;
    // Only the number of entries is checked here, not their values.
    if (s.daysOfWeek.size() != 7)
        return QStringLiteral("key \"daysOfWeek\": %1 days, expected 7 (Monday to Sunday)")
            .arg(s.daysOfWeek.size());
    return std::nullopt;
}

} // namespace tavorin
