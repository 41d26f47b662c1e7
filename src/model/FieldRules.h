// What each field of a layout or a schedule may hold. The command line, the daemon's D-Bus
// methods and the readers of stored and imported documents all ask here, so a value refused
// on one way in is refused on every other.
#pragma once

#include "model/LayoutSchedule.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavorin {

// Names are shown on one line of a card or a table; anything longer is no name but a payload
// that would slow every listing down.
inline constexpr qsizetype maxNameLength = 256;

// X places windows at signed 16-bit coordinates and sizes them in unsigned 16-bit units.
// A frame outside that range cannot be expressed at all and makes clients fail.
inline constexpr double minFrameCoordinate = -32768;
inline constexpr double maxFrameCoordinate = 32767;
inline constexpr double maxFrameExtent = 65535;

// The symbols the new-layout sheet offers, its default first.
const QStringList& layoutIconNames();

// Each returns nothing when the value is acceptable, else the reason it is not, in words
// that can follow "refused: ".

// Any stored name: at most maxNameLength characters.
std::optional<QString> nameLengthProblem(const QString& name);
// A name given to something new: not blank, and within the length.
std::optional<QString> newNameProblem(const QString& name);
std::optional<QString> iconProblem(const QString& icon);
// A window frame [[x, y], [width, height]]: finite, coordinates within X's range, sizes of at
// least one pixel and within X's range.
std::optional<QString> frameProblem(const QRectF& frame);

// Every field of a schedule: a name, hours 0-23, minutes 0-59, seven days.
std::optional<QString> scheduleProblem(const LayoutSchedule& schedule);

} // namespace tavorin
