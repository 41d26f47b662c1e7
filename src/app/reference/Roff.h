// Text made safe for a manual page (roff): what the commands' help says, set as roff prints it.
#pragma once

#include <QString>

namespace tavorin {

// Escapes backslashes and hyphens and keeps a line from starting with a control character,
// so help text prints as written.
QString roffText(const QString& text);

// A command line or option in bold, with its metavariables (words in capitals) in italics.
QString roffSynopsis(const QString& text);

} // namespace tavorin
