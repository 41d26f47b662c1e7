// The manual page tavorin(1), written from the command table (the same text as `tavorin
// --help` and each command's help) and the session-bus objects' own method lists, so it says
// what the binary does.
#pragma once

#include <QString>

namespace tavorin {

// The whole page in roff (man macros).
QString manualPage();

} // namespace tavorin
