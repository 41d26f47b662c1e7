// Text the commands print for people: columns, and names made safe for a terminal.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

namespace tavorin {

// Names come from files anyone may have written, and display names from monitors: never send
// their control characters (a newline, an escape sequence) to the terminal.
QString printable(QString text);

// Left-aligned columns two spaces apart; the first row is the heading.
void printTable(QTextStream& out, const std::vector<QStringList>& rows);

} // namespace tavorin
