#include "app/reference/Roff.h"

#include <QRegularExpression>
#include <QStringList>

namespace tavorin {

QString roffText(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += QStringLiteral("\\e");
        else if (c == u'-')
            escaped += QStringLiteral("\\-");
        else
            escaped += c;
    }
    // A line starting with a period or an apostrophe would be read as a request.
    QStringList lines = escaped.split(u'\n');
    for (QString& line : lines) {
        if (line.startsWith(u'.') || line.startsWith(u'\''))
            line.prepend(QStringLiteral("\\&"));
    }
    return lines.join(u'\n');
}

QString roffSynopsis(const QString& text) {
    // Metavariables are the words in capitals, such as NAME, HH:MM-HH:MM or LAYOUT.
    static const QRegularExpression metavariable(QStringLiteral("\\b[A-Z][A-Z:]*[A-Z]\\b"));
    QString result;
    qsizetype from = 0;
    auto it = metavariable.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += roffText(text.mid(from, match.capturedStart() - from));
        result += QStringLiteral("\\fI") + roffText(match.captured()) + QStringLiteral("\\fB");
        from = match.capturedEnd();
    }
    result += roffText(text.mid(from));
    return QStringLiteral("\\fB") + result + QStringLiteral("\\fR");
}

} // namespace tavorin
