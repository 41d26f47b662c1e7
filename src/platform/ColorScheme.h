// Whether the desktop asks applications for light or dark colours.
#pragma once

namespace tavorin {

enum class ColorScheme { NoPreference, Dark, Light };

} // namespace tavorin
