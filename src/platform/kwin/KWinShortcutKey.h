// The number kglobalaccel knows a combination by: Qt's key code with Qt's modifier bits, as
// QKeySequence would give it, worked out here so the command line needs no Qt Gui.
#pragma once

#include <QtGlobal>

#include <optional>

namespace tavorin {

// Nothing for a key KWin shortcuts cannot name.
std::optional<int> kwinShortcutKey(quint16 virtualKeyCode, quint16 modifierMask);

} // namespace tavorin
