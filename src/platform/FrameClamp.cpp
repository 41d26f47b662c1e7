/*
 * Rounds a frame to whole pixels, bounded by the extent's size and kept overlapping the extent.
 */
#include "platform/FrameClamp.h"

#include <algorithm>
#include <cmath>

namespace tavorin {

namespace {

double clampedOr(double value, double low, double high, double fallback) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

} // namespace

QRect clampFrameToExtent(const QRectF& frame, const QRect& extent) {
    // Floored at 1 so the clamp bounds below never cross, even for an empty extent.
    const double extentWidth = std::max(1, extent.width());
    const double extentHeight = std::max(1, extent.height());
    const double width = std::round(clampedOr(frame.width(), 1, extentWidth, extentWidth));
    const double height = std::round(clampedOr(frame.height(), 1, extentHeight, extentHeight));
    const double left = extent.x();
    const double top = extent.y();
    // The origin ranges from width - 1 pixels before the extent to its last pixel, so one column
    // always overlaps: extent x 0, width 1920 with frame x -5000, width 800 gives x -799.
    const double x =
        std::round(clampedOr(frame.x(), left - width + 1, left + extentWidth - 1, left));
    const double y =
        std::round(clampedOr(frame.y(), top - height + 1, top + extentHeight - 1, top));
    return QRect(int(x), int(y), int(width), int(height));
}

} // namespace tavorin
