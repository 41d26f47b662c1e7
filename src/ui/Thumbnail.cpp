/*
 * Turns a layout's saved windows into the rectangles of its miniature. planThumbnail gives each
 * application a colour index by first appearance from front to back. It keeps only the windows
 * that are not minimised and have an area, fits their joint bounding box into the tile at one
 * scale, and lists the scaled frames back to front. thumbnailColor maps those indices to the eight
 * fixed colours.
 */
#include "ui/Thumbnail.h"

#include <algorithm>
#include <map>

namespace tavorin {

namespace {

constexpr double heightRatio = 0.7;
constexpr double margin = 2.0;
constexpr double minimumSide = 2.0;

bool isVisible(const WindowInfo& window) {
    return !window.isMinimized && window.frame.width() > 0 && window.frame.height() > 0;
}

} // namespace

QColor thumbnailColor(int index) {
    static const QColor palette[] = {
        QColor::fromRgbF(0.6f, 0.55f, 0.9f), QColor::fromRgbF(0.35f, 0.7f, 0.9f),
        QColor::fromRgbF(0.3f, 0.75f, 0.4f), QColor::fromRgbF(0.9f, 0.6f, 0.3f),
        QColor::fromRgbF(0.85f, 0.4f, 0.5f), QColor::fromRgbF(0.5f, 0.8f, 0.7f),
        QColor::fromRgbF(0.7f, 0.65f, 0.4f), QColor::fromRgbF(0.6f, 0.4f, 0.8f),
    };
    // Negative indices wrap too: -1 gives (-1 + 8) % 8 = 7.
    return palette[((index % 8) + 8) % 8];
}

ThumbnailPlan planThumbnail(const std::vector<WindowInfo>& windows, double width) {
    // Colours follow the order of first appearance from the front-most window back, over all
    // windows, so a minimised window still holds its application's colour.
    std::vector<const WindowInfo*> byZ;
    byZ.reserve(windows.size());
    for (const WindowInfo& window : windows)
        byZ.push_back(&window);
    std::stable_sort(byZ.begin(), byZ.end(), [](const WindowInfo* a, const WindowInfo* b) {
        return a->zIndex < b->zIndex;
    });
    std::map<QString, int> colourOf;
    for (const WindowInfo* window : byZ)
        colourOf.try_emplace(window->appBundleId, static_cast<int>(colourOf.size() % 8));

    std::vector<const WindowInfo*> visible;
    for (const WindowInfo* window : byZ) {
        if (isVisible(*window))
            visible.push_back(window);
    }
    ThumbnailPlan plan;
    // With nothing to draw, the plan keeps showsIcon true and has no shapes.
    if (visible.empty())
        return plan;
    plan.showsIcon = false;

    double minX = visible.front()->frame.left(), minY = visible.front()->frame.top();
    double maxX = visible.front()->frame.right(), maxY = visible.front()->frame.bottom();
    for (const WindowInfo* window : visible) {
        minX = std::min(minX, window->frame.left());
        minY = std::min(minY, window->frame.top());
        maxX = std::max(maxX, window->frame.right());
        maxY = std::max(maxY, window->frame.bottom());
    }
    const double boundsWidth = std::max(1.0, maxX - minX);
    const double boundsHeight = std::max(1.0, maxY - minY);
    const double innerWidth = width - 2 * margin;
    const double innerHeight = width * heightRatio - 2 * margin;
    // The smaller ratio wins so that both sides fit. With width 38 the inner area is 34 by 22.6,
    // and a 1920 by 1080 box gives scale min(0.0177, 0.0209) = 0.0177. The box then fills the
    // width, and its height of 19.1 points sits 1.74 points below the margin.
    const double scale = std::min(innerWidth / boundsWidth, innerHeight / boundsHeight);
    // The side that does not limit the scale leaves room: share it out, so the drawing sits
    // in the middle of its tile.
    const double left = margin + (innerWidth - boundsWidth * scale) / 2;
    const double top = margin + (innerHeight - boundsHeight * scale) / 2;

    // Back to front: the largest zIndex first, so the front-most window is drawn last.
    std::vector<const WindowInfo*> backToFront(visible);
    std::stable_sort(
        backToFront.begin(), backToFront.end(),
        [](const WindowInfo* a, const WindowInfo* b) { return a->zIndex > b->zIndex; });
    for (const WindowInfo* drawn : backToFront) {
        const WindowInfo& window = *drawn;
        // Each frame is shifted so the box's corner lands at the origin, then scaled and offset. A
        // side shorter than 2 points after scaling is drawn at 2, so tiny windows stay visible.
        const QRectF rect((window.frame.left() - minX) * scale + left,
                          (window.frame.top() - minY) * scale + top,
                          std::max(minimumSide, window.frame.width() * scale),
                          std::max(minimumSide, window.frame.height() * scale));
        const auto colour = colourOf.find(window.appBundleId);
        plan.shapes.push_back({rect, colour == colourOf.end() ? 0 : colour->second});
    }
    return plan;
}

} // namespace tavorin
