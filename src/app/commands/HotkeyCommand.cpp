/*
 * Sets or clears one layout's hotkey. The combination is parsed and checked before the store is
 * opened, then the layout is found by id or name, and the store's HotkeyChange decides what is
 * printed. A nonzero registration status from a running instance turns the command into a failure,
 * even when the change was stored and its success line was printed. When the change is not live, a
 * closing line says it takes effect at startup.
 */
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
    // Exactly one of the two must be given: --clear with only LAYOUT, or LAYOUT and COMBINATION
    // without --clear. Giving both, or neither, is a usage error.
    if (clear == (positional.size() == 2))
        co_return context.failUsage(QStringLiteral("give either a COMBINATION or --clear"));

    std::optional<KeyCombination> combination;
    if (!clear) {
        combination = parseKeyCombination(positional[1]);
        if (!combination)
            co_return context.failUsage(QStringLiteral("'%1' is not a combination of modifiers and "
                                                       "one key, like Super+Shift+1")
                                            .arg(printable(positional[1])));
        // Problems with the combination itself go through failUsage, unlike the check below, whose
        // refusal goes through fail.
        if (const auto refused =
                combinationProblem(combination->modifierFlags, combination->keyCode))
            co_return context.failUsage(
                QStringLiteral("'%1' cannot be a hotkey: %2").arg(positional[1], *refused));
        if (const auto refused =
                newCombinationProblem(combination->modifierFlags, combination->keyCode))
            co_return context.fail(*refused);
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
    // A missing status reads as 0, so this fails only when the change was neither stored nor
    // refused with a status.
    const qint32 status = change.registrationStatus.value_or(0);
    if (!change.stored && status == 0)
        co_return context.fail(change.error);

    QTextStream& out = context.out();
    const QString name = printable(layout->name);
    if (clear) {
        out << "Cleared the hotkey of layout '" << name << "'.\n";
    } else {
        const QString text = hotkeyDisplayString(combination->modifierFlags, combination->keyCode);
        // The other layout holding this combination is looked up in the list read before the
        // change. Its name goes into the refusal or the note below.
        const auto other = layoutWithCombination(layouts, layout->id, *combination);
        if (status != 0) {
            // Stored all the same by a resident without hotkeys or of an earlier version.
            if (change.stored)
                out << "Layout '" << name << "' now has the hotkey " << text << ".\n";
            // The success line is flushed so it is written before fail reports the refusal.
            out.flush();
            co_return context.fail(
                hotkeyRefusal(status, text, other ? printable(other->name) : QString()));
        }
        out << "Layout '" << name << "' now has the hotkey " << text << ".\n";
        // Stored anyway when no Tavorin runs to take it; say why it may not work.
        if (other)
            out << "Note: layout '" << printable(other->name)
                << "' has the same combination; only one of them can hold it.\n";
    }
    if (!change.live)
        out << "Tavorin is not running; the change takes effect when it starts.\n";
    out.flush();
    co_return kExitSuccess;
}

} // namespace tavorin
