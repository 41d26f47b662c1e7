// Where the popup goes: centred on the tray icon (or the pointer), below it when the icon sits
// in the upper half of its screen and above it otherwise, kept inside the screen's work area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tavorin {

QPoint popupPosition(const QRect& anchor, const QSize& size, const QRect& screen,
                     const QRect& workArea);

} // namespace tavorin
