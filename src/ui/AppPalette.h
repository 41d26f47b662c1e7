// Tavorin's own light and dark palettes, for when the desktop asks for a scheme the style's
// palette is not in (Qt 6.4's themes do not follow the desktop's dark setting).
#pragma once

#include "platform/ColorScheme.h"

#include <QPalette>

#include <optional>

namespace tavorin {

QPalette lightPalette();
QPalette darkPalette();
bool isDarkPalette(const QPalette& palette);

// Ours when the desktop's preference and the style's palette disagree, else nullopt: the
// style's own palette stays.
std::optional<QPalette> paletteOverride(ColorScheme scheme, const QPalette& stylePalette);

} // namespace tavorin
