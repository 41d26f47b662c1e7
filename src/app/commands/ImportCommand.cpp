#include "app/commands/ImportCommand.h"

#include "app/LayoutTransfer.h"
#include "support/PrintableText.h"

namespace tavorin {

QCoro::Task<int> runImportCommand(CommandContext& context) {
    CommandArguments args(context,
                          QStringLiteral("Add the layouts of FILE, an exported layouts document, "
                                         "after the saved ones. Layouts already saved are added "
                                         "again as copies with new ids, not merged."),
                          QStringLiteral("FILE"));
    args.parser().addPositionalArgument(QStringLiteral("FILE"),
                                        QStringLiteral("The layouts file to read."));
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
