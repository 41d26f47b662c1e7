// Text the commands print for people: columns, and names made safe for a terminal.
#pragma once

#include "support/PrintableText.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

namespace tavorin {

// Names come from files anyone may have written, and display names from monitors: they reach
// the terminal only through printable() (support/PrintableText.h).

// Left-aligned columns two spaces apart; the first row is the heading.
void printTable(QTextStream& out, const std::vector<QStringList>& rows);

} // namespace tavorin
