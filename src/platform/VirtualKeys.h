// Stored key combinations name keys by virtual key code (a key position, 37 is L), so a
// layouts file means the same key on every machine. These functions translate between those
// codes and X keysyms; the table is fixed and does not depend on the keyboard layout in use.
#pragma once

#include <QtGlobal>

#include <optional>

namespace tavorin {

// The keysym a virtual key code stands for (lower-case for letters), if it has one.
std::optional<quint32> keysymForVirtualKey(quint16 virtualKeyCode);

// The virtual key code of a keysym as a key event reports it: either case of a letter, a
// keypad key with NumLock on or off, Tab with Shift held (ISO_Left_Tab).
std::optional<quint16> virtualKeyForKeysym(quint32 keysym);

} // namespace tavorin
