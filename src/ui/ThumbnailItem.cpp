/*
 * A painted QML item that draws the miniature of the windows QML hands it. setWindows keeps the
 * list in two forms, the QVariantList that QML reads back and the decoded WindowInfo vector, and
 * settles showsIcon once. On each repaint, paint asks planThumbnail for the shapes at the current
 * width. windowsValue and windowsFromValue convert between the two forms with the keys app, x, y,
 * w, h, z and minimized.
 */
#include "ui/ThumbnailItem.h"

#include "ui/Thumbnail.h"

#include <QPainter>
#include <QPainterPath>

namespace tavorin {

ThumbnailItem::ThumbnailItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Shapes are planned from the width, so a resize needs a repaint.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ThumbnailItem::setWindows(const QVariantList& windows) {
    // An equal list skips decoding, the signal and the repaint.
    if (windows == windowsValue_)
        return;
    windowsValue_ = windows;
    windows_ = windowsFromValue(windows);
    // Whether any window is visible does not depend on the size drawn.
    showsIcon_ = planThumbnail(windows_, 38).showsIcon;
    Q_EMIT windowsChanged();
    update();
}

void ThumbnailItem::paint(QPainter* painter) {
    const double size = width();
    // Only the width counts: the tile is 0.7 of it high, whatever the item's own height.
    const QRectF frame(0, 0, size, size * 0.7);
    QPainterPath clip;
    clip.addRoundedRect(frame, 4, 4);
    painter->setClipPath(clip);

    QColor background = QColor(128, 128, 128);
    background.setAlphaF(0.08f);
    QPainterPath backgroundPath;
    backgroundPath.addRoundedRect(frame, 3, 3);
    painter->fillPath(backgroundPath, background);

    for (const ThumbnailShape& shape : planThumbnail(windows_, size).shapes) {
        QColor fill = thumbnailColor(shape.paletteIndex);
        QColor outline = fill;
        fill.setAlphaF(0.7f);
        outline.setAlphaF(0.9f);
        QPainterPath path;
        path.addRoundedRect(shape.rect, 1, 1);
        painter->fillPath(path, fill);
        // Half a point inside the edge.
        painter->setPen(QPen(outline, 0.5));
        painter->setBrush(Qt::NoBrush);
        // The 0.5 pen straddles its path, so the 0.25 inset puts the stroke's outer edge on the
        // shape's edge.
        painter->drawRoundedRect(shape.rect.adjusted(0.25, 0.25, -0.25, -0.25), 1, 1);
    }
}

QVariantList ThumbnailItem::windowsValue(const std::vector<WindowInfo>& windows) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(windows.size()));
    for (const WindowInfo& window : windows) {
        list.append(QVariantMap{
            {QStringLiteral("app"), window.appBundleId},
            {QStringLiteral("x"), window.frame.x()},
            {QStringLiteral("y"), window.frame.y()},
            {QStringLiteral("w"), window.frame.width()},
            {QStringLiteral("h"), window.frame.height()},
            {QStringLiteral("z"), window.zIndex},
            {QStringLiteral("minimized"), window.isMinimized},
        });
    }
    return list;
}

std::vector<WindowInfo> ThumbnailItem::windowsFromValue(const QVariantList& value) {
    std::vector<WindowInfo> windows;
    windows.reserve(static_cast<size_t>(value.size()));
    for (const QVariant& entry : value) {
        // A missing or wrong key converts to an empty string, zero or false. A malformed entry
        // still yields a window, but with no area, so the plan leaves it out.
        const QVariantMap map = entry.toMap();
        WindowInfo window;
        window.appBundleId = map.value(QStringLiteral("app")).toString();
        window.frame = QRectF(
            map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble(),
            map.value(QStringLiteral("w")).toDouble(), map.value(QStringLiteral("h")).toDouble());
        window.zIndex = map.value(QStringLiteral("z")).toLongLong();
        window.isMinimized = map.value(QStringLiteral("minimized")).toBool();
        windows.push_back(std::move(window));
    }
    return windows;
}

} // namespace tavorin
