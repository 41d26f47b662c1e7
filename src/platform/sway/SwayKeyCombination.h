// Key combinations in sway's own words ("Mod4+Shift+l"), from a stored virtual key code and
// modifier mask, and the combinations a config file already binds.
#pragma once

#include <QString>

#include <optional>
#include <set>

namespace tavorin {

// Nothing when the key has no name here.
std::optional<QString> swayKeyCombination(quint16 virtualKeyCode, quint16 modifierMask);

// A combination's parts, with modifier aliases made one (Super = Mod4, Alt = Mod1,
// Ctrl = Control) and case ignored, so two spellings of one combination compare equal.
std::set<QString> normalizedSwayCombination(const QString& combination);

// The combinations a config text binds with bindsym, $variables expanded.
std::set<std::set<QString>> swayBoundCombinations(const QString& configText);

} // namespace tavorin
