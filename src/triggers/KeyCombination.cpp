#include "triggers/KeyCombination.h"

#include "platform/VirtualKeys.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace tavorin {

const std::map<quint16, QString>& keyCodeNames() {
    static const std::map<quint16, QString> names = [] {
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
            // Other keys
            {"Space", 49},
            {"Return", 36},
            {"Tab", 48},
            {"Delete", 51},
            {"Esc", 53},
            {"\u2190", 123},
            {"\u2192", 124},
            {"\u2193", 125},
            {"\u2191", 126},
        };
        for (const auto& [name, code] : entries)
            table.emplace(code, QString::fromUtf8(name));
        return table;
    }();
    return names;
}

QString modifierSymbols(quint64 flags) {
    QString symbols;
    if (flags & modifierFlag::control)
        symbols += QChar(0x2303);
    if (flags & modifierFlag::option)
        symbols += QChar(0x2325);
    if (flags & modifierFlag::shift)
        symbols += QChar(0x21E7);
    if (flags & modifierFlag::command)
        symbols += QChar(0x2318);
    return symbols;
}

QString hotkeyDisplayString(quint64 modifierFlags, quint16 keyCode) {
    QString text = modifierSymbols(modifierFlags);
    const auto& names = keyCodeNames();
    if (const auto it = names.find(keyCode); it != names.end())
        text += it->second;
    return text;
}

std::optional<QString> combinationProblem(quint64 modifierFlags, quint16 keyCode) {
    // Codes 54 to 63 are the modifier keys themselves.
    if ((keyCode >= 54 && keyCode <= 63) || !keysymForVirtualKey(keyCode))
        return QStringLiteral("key code %1 is no key of a keyboard").arg(keyCode);
    const quint64 modifiers = modifierFlags & modifierFlag::recordable;
    if (modifiers & (modifierFlag::control | modifierFlag::option | modifierFlag::command))
        return std::nullopt;
    // F1 to F12, and Escape.
    static constexpr quint16 outsideTyping[] = {122, 120, 99,  118, 96,  97, 98,
                                                100, 101, 109, 103, 111, 53};
    const bool typingKey = std::ranges::find(outsideTyping, keyCode) == std::end(outsideTyping);
    if (modifiers == modifierFlag::shift && !typingKey)
        return std::nullopt;
    if (modifiers == 0)
        return QStringLiteral("a combination needs a modifier: Control, Alt or Super");
    return QStringLiteral("Shift alone would take what is typed from every application: add "
                          "Control, Alt or Super (only F1 to F12 and Escape may go with Shift "
                          "alone)");
}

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
        for (const auto& [code, name] : keyCodeNames())
            words.insert(name.toLower(), code);
        words.insert(QStringLiteral("left"), 123);
        words.insert(QStringLiteral("right"), 124);
        words.insert(QStringLiteral("down"), 125);
        words.insert(QStringLiteral("up"), 126);
        words.insert(QStringLiteral("escape"), 53);
        words.insert(QStringLiteral("backspace"), 51);
        words.insert(QStringLiteral("enter"), 36);
        return words;
    }();

    KeyCombination combination;
    bool haveKey = false;
    const QStringList parts = text.trimmed().toLower().split(QLatin1Char('+'));
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (const auto m = modifierWords.constFind(part); m != modifierWords.constEnd()) {
            combination.modifierFlags |= *m;
        } else if (const auto k = keyWords.constFind(part); k != keyWords.constEnd()) {
            if (haveKey)
                return std::nullopt;
            combination.keyCode = *k;
            haveKey = true;
        } else {
            return std::nullopt;
        }
    }
    if (!haveKey || combination.modifierFlags == 0)
        return std::nullopt;
    return combination;
}

} // namespace tavorin
