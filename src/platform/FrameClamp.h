// What the window system is asked to do with a saved frame, made safe: a layout may come
// from anywhere, and a frame far beyond the screens makes clients allocate buffers the
// server refuses, or overflows the integer arithmetic of the request.
#pragma once

#include <QRect>
#include <QRectF>

namespace tavorin {

// The frame in whole pixels: its size within one pixel and the extent's size, its origin
// such that it still overlaps the extent (a window may hang off an edge, as users leave
// them). A coordinate that is not finite takes the extent's.
QRect clampFrameToExtent(const QRectF& frame, const QRect& extent);

} // namespace tavorin
