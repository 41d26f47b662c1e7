// The manual page tavorin(1), written from the command table (the same text as `tavorin
// --help` and each command's help) and the session-bus objects' own method lists, so it says
// what the binary does.
#pragma once

#include <QString>
#include <QStringList>

namespace tavorin {

// The whole page in roff (man macros).
QString manualPage();

// Methods of the session-bus objects the page has no description for; writing the page fails
// while there are any, so a new method cannot go undocumented.
QStringList undocumentedBusMethods();

} // namespace tavorin
