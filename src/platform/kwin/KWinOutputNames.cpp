/*
 * Parses text in which each "Screen N:" line opens an output entry, and the "Name: " and
 * "Geometry: x,y,WxH" lines after it fill that entry in.
 */
#include "platform/kwin/KWinOutputNames.h"

#include <QRegularExpression>

namespace tavorin {

std::vector<KWinOutput> parseKWinOutputs(const QString& text) {
    static const QRegularExpression section(QStringLiteral("^Screen (\\d+):$"));
    static const QRegularExpression geometry(
        QStringLiteral("^Geometry: (-?\\d+),(-?\\d+),(\\d+)x(\\d+)$"));
    std::vector<KWinOutput> outputs;
    KWinOutput* current = nullptr;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (section.match(line).hasMatch()) {
            outputs.emplace_back();
            current = &outputs.back();
        } else if (line.isEmpty() && current && !current->name.isEmpty() &&
                   !current->geometry.isEmpty()) {
            current = nullptr;
        } else if (current && line.startsWith(QLatin1String("Name: "))) {
            current->name = line.mid(6);
        } else if (const auto m = geometry.match(line); current && m.hasMatch()) {
            current->geometry = QRectF(m.captured(1).toDouble(), m.captured(2).toDouble(),
                                       m.captured(3).toDouble(), m.captured(4).toDouble());
        }
    }
    return outputs;
}

} // namespace tavorin
