/*
 * Helps build error messages: it capitalises a message's first letter, and suggests a likely
 * intended name for a mistyped word. nearestName first picks the closest candidate within an edit
 * allowance that grows with the word's length. Only when none is close enough does it fall back to
 * a candidate that the word uniquely begins.
 */
#include "app/commands/ErrorText.h"

#include <algorithm>
#include <vector>

namespace tavorin {

namespace {

// Edits turning one word into the other, a swap of neighbours counting as one.
qsizetype editDistance(const QString& a, const QString& b) {
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    std::vector<std::vector<qsizetype>> d(n + 1, std::vector<qsizetype>(m + 1));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = i;
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Counts swapping two neighbouring letters as one edit: "unod" against "undo" gives 1,
            // not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

} // namespace

QString errorSentence(const QString& message) {
    QString text = message;
    // Only a lowercase first character is raised; an empty message comes back unchanged.
    if (!text.isEmpty() && text.at(0).isLower())
        text[0] = text.at(0).toUpper();
    return text;
}

std::optional<QString> nearestName(const QString& typed, const QStringList& candidates) {
    const QString word = typed.toLower();
    // Too short a word is near everything; a mistake or two is allowed per few letters.
    if (word.size() < 3 || word.size() > 64)
        return std::nullopt;
    // A 3-letter word may be 1 edit off, 4 to 7 letters 2 edits, and 8 to 64 letters 3. For
    // example, "aply" matches "apply" at distance 1. Starting bestDistance at allowed+1 admits
    // only candidates within the allowance, and the strict comparison keeps the earlier candidate
    // on a tie.
    const qsizetype allowed = word.size() <= 3 ? 1 : word.size() <= 7 ? 2 : 3;
    std::optional<QString> best;
    qsizetype bestDistance = allowed + 1;
    for (const QString& candidate : candidates) {
        const qsizetype distance = editDistance(word, candidate.toLower());
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    if (best)
        return best;
    std::optional<QString> started;
    for (const QString& candidate : candidates) {
        // Reached only when no candidate is near enough. For example, "sched" is 4 edits from
        // "schedules", over its allowance of 2, but begins only that candidate, so it returns
        // "schedules". A prefix that several candidates share gives no suggestion.
        if (!candidate.startsWith(word, Qt::CaseInsensitive))
            continue;
        if (started)
            return std::nullopt; // the start of several
        started = candidate;
    }
    return started;
}

QString suggestion(const QString& typed, const QStringList& candidates) {
    if (const auto nearest = nearestName(typed, candidates))
        return QStringLiteral("; did you mean '%1'?").arg(*nearest);
    return {};
}

} // namespace tavorin
