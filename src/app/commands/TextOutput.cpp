#include "app/commands/TextOutput.h"

#include <algorithm>

namespace tavorin {

void printTable(QTextStream& out, const std::vector<QStringList>& rows) {
    if (rows.empty())
        return;
    std::vector<qsizetype> widths(static_cast<size_t>(rows.front().size()), 0);
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size() && c < qsizetype(widths.size()); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], row[c].size());
    }
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const bool last = c + 1 == row.size() || c + 1 >= qsizetype(widths.size());
            line += last ? row[c] : row[c].leftJustified(widths[size_t(c)] + 2);
        }
        out << line << '\n';
    }
}

} // namespace tavorin
