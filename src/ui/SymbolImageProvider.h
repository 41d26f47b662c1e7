// The interface's symbols: small bundled SVG drawings in one colour, asked for from QML as
// "image://symbol/<name>/<#rrggbb or #aarrggbb>". A name without a drawing gives the
// "questionmark.circle" symbol, so nothing shows as a blank.
#pragma once

#include <QQuickImageProvider>

namespace tavorin {

class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The SVG text of a symbol in `colour`, or empty when there is no such symbol.
    static QByteArray symbolSvg(const QString& name, const QColor& colour);
    static bool hasSymbol(const QString& name);
};

} // namespace tavorin
