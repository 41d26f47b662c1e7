/*
 * Runs the import command with exactly one FILE. Unlike export, a problem reading the current
 * layouts is only a warning on the error stream, and the import still goes ahead, failing or
 * printing with the outcome's message.
 */
#include "app/commands/ImportCommand.h"

#include "app/LayoutTransfer.h"
#include "support/PrintableText.h"

namespace tavorin {

QCoro::Task<int> runImportCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(1, 1))
        co_return *exit;
    StoreAccess& store = context.store();
    if (const QString problem = store.layoutsProblem(); !problem.isEmpty())
        context.err() << "tavorin import: warning: " << printable(problem) << '\n';
    const TransferOutcome outcome =
        importLayoutsFromFile(store, args.positional().first(), QStringLiteral("ImportCommand"));
    if (!outcome.ok)
        co_return context.fail(outcome.message);
    context.out() << outcome.message << '\n';
    co_return kExitSuccess;
}

} // namespace tavorin
