// Keeps the interface in the desktop's light or dark scheme, as the desktop portal reports it,
// now and whenever the user changes it.
#pragma once

#include "platform/ColorScheme.h"

namespace tavorin {

class ColorSchemeWatch;

void applyColorScheme(ColorScheme scheme);
void followColorScheme(ColorSchemeWatch& watch);

} // namespace tavorin
