/*
 * Pulls KWin's major version out of the support information text.
 */
#include "platform/kwin/KWinVersion.h"

#include <QRegularExpression>

namespace tavorin {

std::optional<int> parseKWinMajorVersion(const QString& supportInformation) {
    // Multiline lets ^ match at the start of any line, so "KWin version: 5.27.11" yields 5.
    static const QRegularExpression line(QStringLiteral("^KWin version: (\\d+)\\.\\d+"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(supportInformation);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int major = match.captured(1).toInt(&ok);
    return ok ? std::optional<int>(major) : std::nullopt;
}

} // namespace tavorin
