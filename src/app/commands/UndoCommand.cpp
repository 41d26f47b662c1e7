/*
 * Asks the store to undo the last run through the running resident process, then prints one
 * summary line and one line for each reason a window was not put back. The exit status is success
 * only when no window was left unplaced.
 */
#include "app/commands/UndoCommand.h"

#include "app/commands/TextOutput.h"

namespace tavorin {

QCoro::Task<int> runUndoCommand(CommandContext& context) {
    CommandArguments args(context);
    // Takes no positional arguments; parse yields an exit status only when the command must stop
    // here, and that status is returned as it is.
    if (const auto exit = args.parse(0, 0))
        co_return *exit;
    // Only the running Tavorin keeps what its runs moved; a command's own runs end with it.
    const std::optional<ResidentUndo> undone = context.store().undoThroughResident();
    // No value means there was no resident to ask; a value carrying an error means it answered but
    // could not undo.
    if (!undone)
        co_return context.fail(QStringLiteral("there is nothing to undo: Tavorin is not running"));
    if (!undone->error.isEmpty())
        co_return context.fail(undone->error);
    const ApplySummary& summary = undone->summary;
    // The closed and not-put-back clauses appear only when non-zero: placed 3, alreadyCorrect 1,
    // notFound 0, notPlaced 2 prints "Undid 'Work': 3 put back, 1 already in place, 2 not put
    // back".
    context.out() << QStringLiteral("Undid '%1': %2 put back, %3 already in place")
                         .arg(printable(undone->layoutName))
                         .arg(summary.placed)
                         .arg(summary.alreadyCorrect)
                  << (summary.notFound > 0
                          ? QStringLiteral(", %1 closed since").arg(summary.notFound)
                          : QString())
                  << (summary.notPlaced > 0
                          ? QStringLiteral(", %1 not put back").arg(summary.notPlaced)
                          : QString())
                  << '\n';
    for (const QString& reason : summary.notPlacedReasons)
        context.out() << "Not put back: " << printable(reason) << '\n';
    // Windows closed since the run (notFound) do not fail the command; only windows left unplaced
    // do.
    co_return summary.notPlaced == 0 ? kExitSuccess : kExitFailure;
}

} // namespace tavorin
