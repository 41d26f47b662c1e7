/*
 * Applies one saved layout named or identified on the command line. After checking that the stored
 * layouts can be read and resolving the argument, it first offers the layout to the store for a
 * resident apply. Only when the store declines does it open the desktop and run a LayoutEngine in
 * this process. Either way, a summary ends up printed as text or compact JSON, unless the resident
 * handled the apply without one. The exit status is a failure whenever any window was not placed.
 */
#include "app/commands/ApplyCommand.h"

#include "app/LaunchSetting.h"
#include "app/commands/LayoutArgument.h"
#include "app/commands/TextOutput.h"
#include "engine/LayoutEngine.h"
#include "platform/OpenDesktop.h"
#include "platform/xdg/DesktopAppLauncher.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

QCoro::Task<int> runApplyCommand(CommandContext& context) {
    CommandArguments args(context);
    // Exactly one positional argument, the layout's name or id.
    if (const auto exit = args.parse(1, 1))
        co_return *exit;
    const QString wanted = args.positional().front();

    StoreAccess& store = context.store();
    // Unreadable stored layouts end the command before the argument is resolved.
    if (const QString unreadable = store.layoutsProblem(); !unreadable.isEmpty())
        co_return context.fail(unreadable);
    QString problem;
    const std::optional<Layout> layout = layoutFromArgument(store.layouts(), wanted, &problem);
    if (!layout)
        co_return context.fail(problem);

    const QJsonObject named{{QStringLiteral("id"), uuidText(layout->id)},
                            {QStringLiteral("name"), layout->name}};
    ApplySummary summary;
    // A running Tavorin applies it in its queue, after the runs asked for before, and shows
    // and records it as its own; an engine of this process would race with those runs.
    if (const std::optional<ResidentApply> handed = store.applyThroughResident(*layout)) {
        if (!handed->error.isEmpty())
            co_return context.fail(handed->error);
        // The resident applied the layout but gave no counts, so only the name and id can be
        // reported.
        if (!handed->summary) {
            if (args.isSet(QStringLiteral("json")))
                context.out() << jsonPrintable(QJsonDocument(named).toJson(QJsonDocument::Compact))
                              << '\n';
            else
                context.out() << QStringLiteral("Applied '%1' through the running Tavorin\n")
                                     .arg(printable(layout->name));
            co_return kExitSuccess;
        }
        summary = *handed->summary;
    } else {
        const OpenedDesktop desktop = co_await openDesktopSession();
        if (!desktop.session)
            co_return context.fail(
                QStringLiteral("cannot reach the desktop: %1").arg(desktop.error));
        DesktopAppLauncher launcher;
        // The engine gets the AppState only when the store is local; with any other store it gets
        // null.
        auto* local = dynamic_cast<LocalStoreAccess*>(&store);
        LayoutEngine engine(desktop.session->platform(&launcher),
                            local ? &local->appState() : nullptr, SystemClock::instance());
        // The launch setting is read from the default preferences file each run.
        const Preferences settings(Preferences::defaultFilePath());
        followLaunchSetting(engine, settings);
        co_await engine.applyLayout(*layout, true, &summary);
    }

    if (args.isSet(QStringLiteral("json"))) {
        QJsonObject result = named;
        result.insert(QStringLiteral("placed"), summary.placed);
        result.insert(QStringLiteral("alreadyCorrect"), summary.alreadyCorrect);
        result.insert(QStringLiteral("notFound"), summary.notFound);
        result.insert(QStringLiteral("notPlaced"), summary.notPlaced);
        result.insert(QStringLiteral("leftToTiling"), summary.leftToTiling);
        result.insert(QStringLiteral("notPlacedReasons"),
                      QJsonArray::fromStringList(summary.notPlacedReasons));
        context.out() << jsonPrintable(QJsonDocument(result).toJson(QJsonDocument::Compact))
                      << '\n';
    } else if (layout->allWindowsExcluded()) {
        context.out() << QStringLiteral("Nothing to place: every window of '%1' is excluded\n")
                             .arg(printable(layout->name));
    } else {
        // chopped(1) drops the newline so optional tails can follow. Example: "Applied 'Work': 3
        // placed, 1 already correct, 0 not found, 2 left to the tiling layout, 1 not placed".
        context.out()
            << QStringLiteral("Applied '%1': %2 placed, %3 already correct, %4 not found\n")
                   .arg(printable(layout->name))
                   .arg(summary.placed)
                   .arg(summary.alreadyCorrect)
                   .arg(summary.notFound)
                   .chopped(1)
            << (summary.leftToTiling > 0
                    ? QStringLiteral(", %1 left to the tiling layout").arg(summary.leftToTiling)
                    : QString())
            << (summary.notPlaced > 0 ? QStringLiteral(", %1 not placed\n").arg(summary.notPlaced)
                                      : QStringLiteral("\n"));
        // A window asked to move that did not is no success (no window manager, one that died).
        for (const QString& reason : summary.notPlacedReasons)
            context.out() << "Not placed: " << printable(reason) << '\n';
    }
    // This also covers a summary handed back by the resident, so its unplaced windows fail the
    // command too.
    co_return summary.notPlaced == 0 ? kExitSuccess : kExitFailure;
}

} // namespace tavorin
