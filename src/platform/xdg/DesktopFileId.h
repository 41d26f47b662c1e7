// What may name an installed desktop entry, checked before any outside id reaches GIO or a
// file path.
#pragma once

#include <QString>

namespace tavorin {

// Whether `id` can only name an installed desktop entry: letters, digits and ". _ - +", not
// starting with a dot or dash, no "..". Anything else (a path, a command line, shell syntax)
// is refused before GIO ever sees it.
bool isValidDesktopFileId(const QString& id);

} // namespace tavorin
