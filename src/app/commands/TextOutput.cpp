#include "app/commands/TextOutput.h"

#include <algorithm>

namespace tavorin {

namespace {

// Columns are padded to at most this many characters: one long title or name pushes only its
// own row out of line, rather than padding every other row to its length.
constexpr qsizetype maxColumnWidth = 100;

} // namespace

void printTable(QTextStream& out, const std::vector<QStringList>& rows) {
    if (rows.empty())
        return;
    std::vector<qsizetype> widths(static_cast<size_t>(rows.front().size()), 0);
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size() && c < qsizetype(widths.size()); ++c)
            widths[size_t(c)] =
                std::max(widths[size_t(c)], std::min(row[c].size(), maxColumnWidth));
    }
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const bool last = c + 1 == row.size() || c + 1 >= qsizetype(widths.size());
            line += row[c];
            if (!last)
                line +=
                    QString(std::max<qsizetype>(widths[size_t(c)] - row[c].size(), 0) + 2, u' ');
        }
        out << line << '\n';
    }
}

} // namespace tavorin
