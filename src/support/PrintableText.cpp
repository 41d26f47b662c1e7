#include "support/PrintableText.h"

namespace tavorin {

bool isUnsafeForDisplay(char16_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true; // C0, DEL, C1
    switch (c) {
    case 0x061C: // Arabic letter mark
    case 0x200E: // left-to-right mark
    case 0x200F: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        break;
    }
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); // embeddings, isolates
}

QString printable(QString text) {
    for (QChar& c : text) {
        if (isUnsafeForDisplay(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return text;
}

QString escapedForLog(const QString& text) {
    qsizetype firstUnsafe = 0;
    while (firstUnsafe < text.size() && !isUnsafeForDisplay(text.at(firstUnsafe).unicode()))
        ++firstUnsafe;
    if (firstUnsafe == text.size())
        return text;
    QString escaped = text.left(firstUnsafe);
    for (qsizetype i = firstUnsafe; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isUnsafeForDisplay(c))
            escaped += QChar(c);
        else if (c == u'\n')
            escaped += QLatin1StringView("\\n");
        else if (c == u'\r')
            escaped += QLatin1StringView("\\r");
        else if (c == u'\t')
            escaped += QLatin1StringView("\\t");
        else if (c <= 0xFF)
            escaped += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

QByteArray jsonPrintable(const QByteArray& json) {
    // Every character that needs it sits inside a string: JSON's own syntax is ASCII.
    const QString text = QString::fromUtf8(json);
    bool unsafe = false;
    for (const QChar c : text)
        unsafe = unsafe || isUnsafeForDisplay(c.unicode());
    if (!unsafe)
        return json;
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        // Raw C0 characters are only whitespace between tokens: JSON writers escape them.
        if (isUnsafeForDisplay(c.unicode()) && c.unicode() >= 0x20)
            escaped += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped.toUtf8();
}

} // namespace tavorin
