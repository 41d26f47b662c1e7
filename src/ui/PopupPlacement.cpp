#include "ui/PopupPlacement.h"

#include <algorithm>

namespace tavorin {

QPoint popupPosition(const QRect& anchor, const QSize& size, const QRect& screen,
                     const QRect& workArea) {
    const int centreX = anchor.left() + anchor.width() / 2;
    const bool upperHalf = anchor.center().y() < screen.top() + screen.height() / 2;
    int x = centreX - size.width() / 2;
    int y = upperHalf ? anchor.bottom() + 1 : anchor.top() - size.height();
    // A work area smaller than the popup keeps its top-left corner visible.
    x = std::max(workArea.left(), std::min(x, workArea.right() + 1 - size.width()));
    y = std::max(workArea.top(), std::min(y, workArea.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace tavorin
