#include "support/BidiText.h"

#include <algorithm>

namespace tavorin {

namespace {

constexpr char16_t firstStrongIsolate = u'\u2068';
constexpr char16_t popDirectionalIsolate = u'\u2069';

bool canReorder(QChar c) {
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

} // namespace

QString isolatedText(const QString& text) {
    if (std::none_of(text.begin(), text.end(), canReorder))
        return text;
    QString isolated;
    isolated.reserve(text.size() + 2);
    isolated += firstStrongIsolate;
    qsizetype open = 0;
    for (const QChar c : text) {
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirRLI || direction == QChar::DirLRI ||
            direction == QChar::DirFSI) {
            ++open;
        } else if (direction == QChar::DirPDI) {
            // A closing of its own would end the isolate early and let the rest out.
            if (open == 0)
                continue;
            --open;
        }
        isolated += c;
    }
    // A closing pairs with the innermost isolate still open: close the text's own first.
    isolated += QString(open + 1, QChar(popDirectionalIsolate));
    return isolated;
}

QString joinIsolated(const QStringList& texts, const QString& separator) {
    QStringList isolated;
    isolated.reserve(texts.size());
    for (const QString& text : texts)
        isolated << isolatedText(text);
    return isolated.join(separator);
}

} // namespace tavorin
