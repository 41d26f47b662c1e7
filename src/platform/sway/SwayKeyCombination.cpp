/*
 * Converts a key code and modifier mask to sway's combination text and normalizes combinations to
 * sets of lower-case parts with modifier aliases merged. It also collects the combinations a
 * config text binds with bindsym. Registrations are checked against that set, and both sides of
 * the comparison go through normalizedSwayCombination.
 */
#include "platform/sway/SwayKeyCombination.h"

#include "platform/HotkeyService.h"
#include "platform/VirtualKeys.h"

#include <QHash>
#include <QStringList>

#include <xkbcommon/xkbcommon.h>

namespace tavorin {

std::optional<QString> swayKeyCombination(quint16 virtualKeyCode, quint16 modifierMask) {
    const std::optional<quint32> keysym = keysymForVirtualKey(virtualKeyCode);
    if (!keysym)
        return std::nullopt;
    char name[64] = {};
    // A return of zero or less means xkbcommon gives no name for the keysym, and the key cannot be
    // bound.
    if (xkb_keysym_get_name(*keysym, name, sizeof name) <= 0)
        return std::nullopt;
    QStringList parts;
    // Modifiers come out in a fixed order; for example, super and shift with the key named l give
    // "Mod4+Shift+l".
    if (modifierMask & HotkeyService::superMask)
        parts << QStringLiteral("Mod4");
    if (modifierMask & HotkeyService::controlMask)
        parts << QStringLiteral("Control");
    if (modifierMask & HotkeyService::altMask)
        parts << QStringLiteral("Mod1");
    if (modifierMask & HotkeyService::shiftMask)
        parts << QStringLiteral("Shift");
    parts << QString::fromLatin1(name);
    return parts.join(u'+');
}

std::set<QString> normalizedSwayCombination(const QString& combination) {
    static const QHash<QString, QString> aliases{
        {QStringLiteral("super"), QStringLiteral("mod4")},
        {QStringLiteral("alt"), QStringLiteral("mod1")},
        {QStringLiteral("ctrl"), QStringLiteral("control")}};
    std::set<QString> parts;
    // Empty parts are skipped and every part is lowered, so "Super+Shift+L" gives {mod4, shift,
    // l}.
    for (const QString& part : combination.split(u'+', Qt::SkipEmptyParts)) {
        const QString lower = part.toLower();
        parts.insert(aliases.value(lower, lower));
    }
    return parts;
}

std::set<std::set<QString>> swayBoundCombinations(const QString& configText) {
    QHash<QString, QString> variables;
    std::set<std::set<QString>> bound;
    for (const QString& rawLine : configText.split(u'\n')) {
        const QStringList words = rawLine.simplified().split(u' ', Qt::SkipEmptyParts);
        // Only set lines whose name starts with $ define variables, each taking the rest of the
        // line as its value; a variable applies only to bindsym lines after its set line.
        if (words.size() >= 3 && words[0] == QLatin1String("set") && words[1].startsWith(u'$')) {
            variables.insert(words[1], words.mid(2).join(u' '));
            continue;
        }
        if (words.isEmpty() || words[0] != QLatin1String("bindsym"))
            continue;
        // Options beginning with -- are skipped; the first other word is the combination.
        for (int i = 1; i < words.size(); ++i) {
            if (words[i].startsWith(QLatin1String("--")))
                continue;
            QString combination = words[i];
            // Longest names first, so $mod does not cut $modifier short.
            QStringList names = variables.keys();
            // Sorting inside the loop is repeated for each bindsym line, but the order of the
            // variables stays the same within one config.
            std::sort(names.begin(), names.end(),
                      [](const QString& a, const QString& b) { return a.size() > b.size(); });
            for (const QString& name : names)
                combination.replace(name, variables.value(name));
            bound.insert(normalizedSwayCombination(combination));
            // Only the combination is taken; the words after it are the bound command.
            break;
        }
    }
    return bound;
}

} // namespace tavorin
