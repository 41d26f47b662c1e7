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

struct KeyCombination {
    quint64 modifierFlags = 0;
    quint16 keyCode = 0;
};

// The fixed combination that shows or hides the quick switcher.
inline constexpr KeyCombination quickSwitcherCombination{
    modifierFlag::command | modifierFlag::shift, 37}; // L

// Names of the keys a combination is written with, by virtual key code: every key a
// combination can hold has one.
const std::map<quint16, QString>& keyCodeNames();

// The held modifiers as Linux desktops write them, joined by "+", always in the order Super,
// Control, Alt, Shift: "Super+Shift".
QString modifierText(quint64 modifierFlags);

// The one way a combination is written for people, everywhere it is shown or logged: the
// modifiers, then the key's name, joined by "+" ("Super+Alt+1", "Control+Page Up"). A key
// without a name adds nothing. parseKeyCombination reads every such text back.
QString hotkeyDisplayString(quint64 modifierFlags, quint16 keyCode);

// Whether a combination may be taken from every application, or the reason it may not: the
// key must be one a keyboard has (a code of the virtual key table) and not a modifier itself;
// the modifiers must include Control, Alt or Super, or else Shift with a function key (F1 to
// F12) or Escape, which no one types text with. Shift with a letter would take the capital
// letter from every window. The command line, D-Bus, the recorder and the registration of
// stored combinations all ask here.
std::optional<QString> combinationProblem(quint64 modifierFlags, quint16 keyCode);

// Why a combination being set on a layout is refused, as a sentence for people: what
// combinationProblem says, or that the combination is the quick switcher's. Stored
// combinations are not asked here: a stored layout holding it keeps it, as it always did.
std::optional<QString> newCombinationProblem(quint64 modifierFlags, quint16 keyCode);

// Reads a combination typed on the command line, such as "Super+Shift+1" or "ctrl+alt+F5":
// modifier words (super, cmd, command, meta; shift; ctrl, control; alt, option) and exactly
// one key name from keyCodeNames, compared without case, spaces or underscores ("page_up"),
// or one of X's names for it (escape, enter, minus, comma...). Nothing on any other input,
// including a combination without modifiers.
std::optional<KeyCombination> parseKeyCombination(const QString& text);

} // namespace tavorin
