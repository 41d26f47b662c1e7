#include "app/commands/HotkeyCommand.h"

#include "app/commands/LayoutArgument.h"
#include "app/commands/TextOutput.h"
#include "triggers/HotkeyManager.h"
#include "triggers/KeyCombination.h"

namespace tavorin {

QCoro::Task<int> runHotkeyCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(1, 2))
        co_return *exit;
    const QStringList positional = args.positional();
    const bool clear = args.isSet(QStringLiteral("clear"));
    if (clear == (positional.size() == 2))
        co_return context.failUsage(QStringLiteral("give either a COMBINATION or --clear"));

    std::optional<KeyCombination> combination;
    if (!clear) {
        combination = parseKeyCombination(positional[1]);
        if (!combination)
            co_return context.failUsage(QStringLiteral("'%1' is not a combination of modifiers and "
                                                       "one key, like super+shift+1")
                                            .arg(printable(positional[1])));
        if (const auto refused =
                combinationProblem(combination->modifierFlags, combination->keyCode))
            co_return context.failUsage(
                QStringLiteral("'%1' cannot be a hotkey: %2").arg(positional[1], *refused));
    }

    StoreAccess& store = context.store();
    if (const QString problem = store.layoutsProblem(); !problem.isEmpty())
        co_return context.fail(problem);
    const std::vector<Layout> layouts = store.layouts();
    QString problem;
    const auto layout = layoutFromArgument(layouts, positional[0], &problem);
    if (!layout)
        co_return context.fail(printable(problem));

    const HotkeyChange change = store.setHotkey(layout->id, combination);
    if (!change.stored)
        co_return context.fail(change.error);

    QTextStream& out = context.out();
    const QString name = printable(layout->name);
    if (clear) {
        out << "Cleared the hotkey of layout '" << name << "'.\n";
    } else {
        out << "Layout '" << name << "' now has the hotkey "
            << hotkeyDisplayString(combination->modifierFlags, combination->keyCode) << ".\n";
        // Stored anyway, as the layout card does; say why it may not work.
        for (const Layout& other : layouts) {
            if (other.id != layout->id && other.hotkeyKeyCode == combination->keyCode &&
                other.hotkeyModifiers &&
                HotkeyManager::carbonModifiers(*other.hotkeyModifiers) ==
                    HotkeyManager::carbonModifiers(combination->modifierFlags))
                out << "Note: layout '" << printable(other.name)
                    << "' has the same combination; only one of them can hold it.\n";
        }
        if (combination->keyCode == HotkeyManager::quickSwitcherKeyCode &&
            HotkeyManager::carbonModifiers(combination->modifierFlags) ==
                HotkeyManager::quickSwitcherMask)
            out << "Note: this is the quick switcher's combination.\n";
        if (change.live && change.registrationStatus.value_or(0) != 0)
            out << "Note: the combination could not be taken (status " << *change.registrationStatus
                << "); another program may hold it.\n";
    }
    if (!change.live)
        out << "Tavorin is not running; the change takes effect when it starts.\n";
    out.flush();
    co_return kExitSuccess;
}

} // namespace tavorin
