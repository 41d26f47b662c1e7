// The live windows as capture sees them, printed as `tavorin windows` prints them: a table
// for people, or JSON for scripts.
#pragma once

#include "platform/WindowSystem.h"

#include <QTextStream>

namespace tavorin {

// False, with nothing printed, when the desktop does not give its window list.
bool printWindowList(QTextStream& out, WindowSystem& windows, bool json);

} // namespace tavorin
