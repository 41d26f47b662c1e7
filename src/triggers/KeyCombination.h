// How a key combination is stored and written: the device-independent modifier flags, the
// virtual key codes (key positions, so stored files move between machines and keyboard
// layouts) and the one rule that turns a combination into text.
#pragma once

#include <QString>

#include <map>
#include <optional>

namespace tavorin {

namespace modifierFlag {
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;   // Alt
inline constexpr quint64 command = 0x100000; // Super
inline constexpr quint64 function = 0x800000;
// The four modifiers a combination may hold; every other bit is dropped when recording.
inline constexpr quint64 recordable = shift | control | option | command;
} // namespace modifierFlag

// Names of the keys a combination is written with, by virtual key code.
const std::map<quint16, QString>& keyCodeNames();

// The held modifiers as symbols, always in the order control, option, shift, command.
QString modifierSymbols(quint64 modifierFlags);

// The modifier symbols followed by the key's name; a key without a name adds nothing.
QString hotkeyDisplayString(quint64 modifierFlags, quint16 keyCode);

// Whether a combination may be taken from every application, or the reason it may not: the
// key must be one a keyboard has (a code of the virtual key table) and not a modifier itself;
// the modifiers must include Control, Alt or Super, or else Shift with a function key (F1 to
// F12) or Escape, which no one types text with. Shift with a letter would take the capital
// letter from every window. The command line, D-Bus, the recorder and the registration of
// stored combinations all ask here.
std::optional<QString> combinationProblem(quint64 modifierFlags, quint16 keyCode);

struct KeyCombination {
    quint64 modifierFlags = 0;
    quint16 keyCode = 0;
};

// Reads a combination typed on the command line, such as "super+shift+1" or "ctrl+alt+F5":
// modifier words (super, cmd, command, meta; shift; ctrl, control; alt, option) and exactly
// one key name from keyCodeNames (case-insensitive; also left, right, up, down, escape,
// backspace, enter). Nothing on any other input, including a combination without modifiers.
std::optional<KeyCombination> parseKeyCombination(const QString& text);

} // namespace tavorin
