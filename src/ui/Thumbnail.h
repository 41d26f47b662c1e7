// The miniature of a layout: its visible windows as small rectangles in their saved
// arrangement, one colour per application. Pure geometry, drawn by ThumbnailItem.
#pragma once

#include "model/Layout.h"

#include <QColor>
#include <QRectF>

#include <vector>

namespace tavorin {

struct ThumbnailShape {
    QRectF rect;      // inside the thumbnail, top-left origin, in points
    int paletteIndex; // into thumbnailColor()
};

struct ThumbnailPlan {
    // No window is visible: the layout's icon stands in for the drawing.
    bool showsIcon = true;
    // Back to front: the window drawn last is on top.
    std::vector<ThumbnailShape> shapes;
};

// `width` is the thumbnail's width; its height is 0.7 of it.
ThumbnailPlan planThumbnail(const std::vector<WindowInfo>& windows, double width);

// The eight application colours, in order; `index` is taken modulo 8.
QColor thumbnailColor(int index);

} // namespace tavorin
