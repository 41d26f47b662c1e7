/*
 * Serves QML's image requests for symbols. requestImage splits the id into a name and a colour,
 * falls back to the question-mark symbol for unknown names, and paints into a transparent image
 * the recoloured SVG that symbolSvg builds. hasSymbol gates both paths, so a file is read only for
 * a name made of lowercase letters, digits and dots that has a bundled drawing.
 */
#include "ui/SymbolImageProvider.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace tavorin {

namespace {

const QString fallbackSymbol = QStringLiteral("questionmark.circle");

QString symbolPath(const QString& name) {
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

} // namespace

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

bool SymbolImageProvider::hasSymbol(const QString& name) {
    // Names are plain words and dots; anything else cannot name a bundled drawing.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9.]+$"));
    return plain.match(name).hasMatch() && QFile::exists(symbolPath(name));
}

QByteArray SymbolImageProvider::symbolSvg(const QString& name, const QColor& colour) {
    if (!hasSymbol(name))
        return {};
    QFile file(symbolPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // Every currentColor in the drawing takes the colour's #rrggbb form and the alpha is dropped
    // here, to come back as opacity below: #80ff0000 gives the colour #ff0000 and opacity 0.502.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    if (colour.alpha() < 255) {
        // Opacity for the whole drawing, so overlapping strokes do not darken.
        svg.replace("<svg ", QByteArrayLiteral("<svg opacity=\"") +
                                 QByteArray::number(colour.alphaF(), 'f', 3) + "\" ");
    }
    return svg;
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size,
                                         const QSize& requestedSize) {
    const qsizetype slash = id.indexOf(u'/');
    QString name = slash < 0 ? id : id.left(slash);
    // With no slash the colour is black; otherwise QColor parses the text after the first slash,
    // so #rrggbb and #aarrggbb both work, and an unparsable colour also falls back to black.
    QColor colour = slash < 0 ? QColor(Qt::black) : QColor(id.mid(slash + 1));
    if (!colour.isValid())
        colour = Qt::black;
    if (!hasSymbol(name))
        name = fallbackSymbol;

    // A missing or empty requested size gives a 16 by 16 image.
    const QSize target =
        requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(16, 16);
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(symbolSvg(name, colour));
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&painter);
    }
    if (size)
        *size = target;
    return image;
}

} // namespace tavorin
