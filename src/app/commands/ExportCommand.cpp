/*
 * Runs the export command: once parsing accepts exactly one FILE, it stops if the layouts cannot
 * be read, then writes them with exportLayoutsToFile and prints that outcome's message, or fails
 * with it.
 */
#include "app/commands/ExportCommand.h"

#include "app/LayoutTransfer.h"

namespace tavorin {

QCoro::Task<int> runExportCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(1, 1))
        co_return *exit;
    StoreAccess& store = context.store();
    if (const QString problem = store.layoutsProblem(); !problem.isEmpty())
        co_return context.fail(problem);
    const TransferOutcome outcome =
        exportLayoutsToFile(store, args.positional().first(), QStringLiteral("ExportCommand"));
    if (!outcome.ok)
        co_return context.fail(outcome.message);
    context.out() << outcome.message << '\n';
    co_return kExitSuccess;
}

} // namespace tavorin
