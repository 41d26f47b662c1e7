/*
 * Turns key combinations into text and back, and judges whether one may be taken. One table of key
 * names by virtual key code, built once, feeds both the writer (modifierText, hotkeyDisplayString)
 * and the reader (parseKeyCombination), which also takes X's names and loose spelling, so written
 * text with at least one modifier parses back to the same combination. combinationProblem holds
 * the rules for any combination; newCombinationProblem turns its reason into a sentence and adds
 * the quick switcher's fixed combination.
 */
#include "triggers/KeyCombination.h"

#include "platform/VirtualKeys.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <algorithm>

namespace tavorin {

const std::map<quint16, QString>& keyCodeNames() {
    // As GNOME's and KDE's shortcut settings write them: letters in capitals, punctuation as
    // the character on the key, other keys by the word printed on them.
    static const std::map<quint16, QString> names = [] {
        // Built by the lambda on the first call only; later calls return the same map, which
        // iterates in key-code order.
        std::map<quint16, QString> table;
        const std::pair<const char*, quint16> entries[] = {
            // Digits
            {"1", 18},
            {"2", 19},
            {"3", 20},
            {"4", 21},
            {"5", 23},
            {"6", 22},
            {"7", 26},
            {"8", 28},
            {"9", 25},
            {"0", 29},
            // Letters
            {"A", 0},
            {"B", 11},
            {"C", 8},
            {"D", 2},
            {"E", 14},
            {"F", 3},
            {"G", 5},
            {"H", 4},
            {"I", 34},
            {"J", 38},
            {"K", 40},
            {"L", 37},
            {"M", 46},
            {"N", 45},
            {"O", 31},
            {"P", 35},
            {"Q", 12},
            {"R", 15},
            {"S", 1},
            {"T", 17},
            {"U", 32},
            {"V", 9},
            {"W", 13},
            {"X", 7},
            {"Y", 16},
            {"Z", 6},
            // Function keys
            {"F1", 122},
            {"F2", 120},
            {"F3", 99},
            {"F4", 118},
            {"F5", 96},
            {"F6", 97},
            {"F7", 98},
            {"F8", 100},
            {"F9", 101},
            {"F10", 109},
            {"F11", 103},
            {"F12", 111},
            // Other keys; 51 is the key left of the backspace position, Backspace here.
            {"Space", 49},
            {"Return", 36},
            {"Tab", 48},
            {"Backspace", 51},
            {"Esc", 53},
            {"Left", 123},
            {"Right", 124},
            {"Down", 125},
            {"Up", 126},
            {"Insert", 114},
            {"Delete", 117},
            {"Home", 115},
            {"End", 119},
            {"Page Up", 116},
            {"Page Down", 121},
            // Punctuation of the main block
            {"-", 27},
            {"=", 24},
            {"[", 33},
            {"]", 30},
            {";", 41},
            {"'", 39},
            {"\\", 42},
            {",", 43},
            {".", 47},
            {"/", 44},
            {"`", 50},
            // Keypad; its operators in words, since "+" joins the parts of a combination.
            {"Keypad 0", 82},
            {"Keypad 1", 83},
            {"Keypad 2", 84},
            {"Keypad 3", 85},
            {"Keypad 4", 86},
            {"Keypad 5", 87},
            {"Keypad 6", 88},
            {"Keypad 7", 89},
            {"Keypad 8", 91},
            {"Keypad 9", 92},
            {"Keypad Decimal", 65},
            {"Keypad Multiply", 67},
            {"Keypad Plus", 69},
            {"Keypad Divide", 75},
            {"Keypad Enter", 76},
            {"Keypad Minus", 78},
            {"Keypad Equal", 81},
        };
        for (const auto& [name, code] : entries)
            table.emplace(code, QString::fromUtf8(name));
        return table;
    }();
    return names;
}

QString modifierText(quint64 flags) {
    // Bits other than the four recordable ones add no word, and no modifier at all gives an empty
    // string.
    QStringList words;
    if (flags & modifierFlag::command)
        words << QStringLiteral("Super");
    if (flags & modifierFlag::control)
        words << QStringLiteral("Control");
    if (flags & modifierFlag::option)
        words << QStringLiteral("Alt");
    if (flags & modifierFlag::shift)
        words << QStringLiteral("Shift");
    return words.join(u'+');
}

QString hotkeyDisplayString(quint64 modifierFlags, quint16 keyCode) {
    QString text = modifierText(modifierFlags);
    const auto& names = keyCodeNames();
    // The "+" goes in only between modifiers and key: Command|Shift with code 37 gives
    // "Super+Shift" then "+L"; code 37 alone gives "L"; a code without a name leaves only the
    // modifiers.
    if (const auto it = names.find(keyCode); it != names.end())
        text += (text.isEmpty() ? QString() : QStringLiteral("+")) + it->second;
    return text;
}

std::optional<QString> combinationProblem(quint64 modifierFlags, quint16 keyCode) {
    // Codes 54 to 63 are the modifier keys themselves.
    if ((keyCode >= 54 && keyCode <= 63) || !keysymForVirtualKey(keyCode))
        return QStringLiteral("key code %1 is no key of a keyboard").arg(keyCode);
    // Only the four recordable bits count, so Caps Lock held with A is judged as no modifier at
    // all.
    const quint64 modifiers = modifierFlags & modifierFlag::recordable;
    // Any of Control, Alt or Super admits any key, letters included: Control+A passes here.
    if (modifiers & (modifierFlag::control | modifierFlag::option | modifierFlag::command))
        return std::nullopt;
    // F1 to F12, and Escape.
    static constexpr quint16 outsideTyping[] = {122, 120, 99,  118, 96,  97, 98,
                                                100, 101, 109, 103, 111, 53};
    // typingKey is true for every key outside the thirteen listed codes, letters, digits and
    // arrows alike.
    const bool typingKey = std::ranges::find(outsideTyping, keyCode) == std::end(outsideTyping);
    // Shift alone with F5 (96) or Escape (53) passes; Shift with A (0) falls through to the last
    // refusal.
    if (modifiers == modifierFlag::shift && !typingKey)
        return std::nullopt;
    // Reached with no modifier at all, whatever the key, F5 included.
    if (modifiers == 0)
        return QStringLiteral("a combination needs a modifier: Control, Alt or Super");
    // Only Shift held alone with a typing key is left here.
    return QStringLiteral("Shift alone would take what is typed from every application: add "
                          "Control, Alt or Super (only F1 to F12 and Escape may go with Shift "
                          "alone)");
}

std::optional<QString> newCombinationProblem(quint64 modifierFlags, quint16 keyCode) {
    // The reason is reused as a sentence: its first letter is capitalised and a full stop added,
    // so "a combination needs a modifier..." becomes "A combination needs a modifier....".
    if (const auto problem = combinationProblem(modifierFlags, keyCode)) {
        QString sentence = *problem;
        sentence[0] = sentence[0].toUpper();
        return sentence + u'.';
    }
    // Flags are masked as in recording, so Super+Shift+L with Caps Lock on still counts as the
    // quick switcher's combination.
    if ((modifierFlags & modifierFlag::recordable) == quickSwitcherCombination.modifierFlags &&
        keyCode == quickSwitcherCombination.keyCode)
        return QObject::tr("%1 opens the quick switcher.")
            .arg(hotkeyDisplayString(modifierFlags, keyCode));
    return std::nullopt;
}

namespace {

// Names compare without case, spaces or underscores: "Page Up", "page_up" and "PageUp" agree.
QString wordKey(const QString& word) {
    QString key = word.toLower();
    key.remove(u' ');
    key.remove(u'_');
    return key;
}

} // namespace

std::optional<KeyCombination> parseKeyCombination(const QString& text) {
    static const QHash<QString, quint64> modifierWords = {
        {QStringLiteral("super"), modifierFlag::command},
        {QStringLiteral("cmd"), modifierFlag::command},
        {QStringLiteral("command"), modifierFlag::command},
        {QStringLiteral("meta"), modifierFlag::command},
        {QStringLiteral("shift"), modifierFlag::shift},
        {QStringLiteral("ctrl"), modifierFlag::control},
        {QStringLiteral("control"), modifierFlag::control},
        {QStringLiteral("alt"), modifierFlag::option},
        {QStringLiteral("option"), modifierFlag::option},
    };
    static const QHash<QString, quint16> keyWords = [] {
        QHash<QString, quint16> words;
        // Key names go in under their wordKey form: "Page Up" as "pageup", "Keypad Plus" as
        // "keypadplus".
        for (const auto& [code, name] : keyCodeNames())
            words.insert(wordKey(name), code);
        // X's key names, and the arrows as they were written before.
        const std::pair<const char*, quint16> aliases[] = {
            {"escape", 53},      {"enter", 36},        {"minus", 27},     {"equal", 24},
            {"bracketleft", 33}, {"bracketright", 30}, {"semicolon", 41}, {"apostrophe", 39},
            {"backslash", 42},   {"comma", 43},        {"period", 47},    {"slash", 44},
            {"grave", 50},       {"\u2190", 123},      {"\u2192", 124},   {"\u2193", 125},
            {"\u2191", 126},
        };
        // The aliases are already lower case without spaces or underscores, so they match
        // wordKey's output unchanged; insert replaces any earlier entry for the same word.
        for (const auto& [name, code] : aliases)
            words.insert(QString::fromUtf8(name), code);
        return words;
    }();

    KeyCombination combination;
    bool haveKey = false;
    // "ctrl + alt + F5" splits into three parts, each trimmed and reduced by wordKey to "ctrl",
    // "alt" and "f5", giving Control|Alt with key code 96.
    const QStringList parts = text.split(QLatin1Char('+'));
    for (const QString& raw : parts) {
        const QString part = wordKey(raw.trimmed());
        if (const auto m = modifierWords.constFind(part); m != modifierWords.constEnd()) {
            // Repeating a modifier is harmless: its bit is ORed in again.
            combination.modifierFlags |= *m;
        } else if (const auto k = keyWords.constFind(part); k != keyWords.constEnd()) {
            // A second key name makes the whole text unreadable instead of replacing the first
            // key.
            if (haveKey)
                return std::nullopt;
            combination.keyCode = *k;
            haveKey = true;
        } else {
            // An empty part, as in "ctrl++A" or a trailing "+", matches nothing and ends here; the
            // keypad's plus must be written "Keypad Plus".
            return std::nullopt;
        }
    }
    // The rules of combinationProblem are not applied: "Shift+A" parses, while "A" alone does not.
    if (!haveKey || combination.modifierFlags == 0)
        return std::nullopt;
    return combination;
}

} // namespace tavorin
