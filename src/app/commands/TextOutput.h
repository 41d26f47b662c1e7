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

// Left-aligned columns two spaces apart; the first row is the heading. A cell longer than a
// column's width limit is printed whole and moves the rest of its row.
void printTable(QTextStream& out, const std::vector<QStringList>& rows);

} // namespace tavorin
