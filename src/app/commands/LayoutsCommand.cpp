/*
 * Lists saved layouts from the store's listing entries, either as indented JSON or as a NAME,
 * WINDOWS, APPS, HOTKEY table. No positional arguments are accepted.
 */
#include "app/commands/LayoutsCommand.h"

#include "app/commands/TextOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

QCoro::Task<int> runLayoutsCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(0, 0))
        co_return *exit;
    QString problem;
    const std::optional<QJsonArray> listing = context.store().layoutListing(&problem);
    if (!listing)
        co_return context.fail(problem);

    // --json is handled before the empty check, so an empty store prints an empty JSON array
    // rather than the no-layouts sentence.
    if (args.isSet(QStringLiteral("json"))) {
        context.out() << jsonPrintable(QJsonDocument(*listing).toJson(QJsonDocument::Indented));
        co_return kExitSuccess;
    }
    if (listing->isEmpty()) {
        context.out() << "No saved layouts.\n";
        co_return kExitSuccess;
    }
    std::vector<QStringList> rows{{QStringLiteral("NAME"), QStringLiteral("WINDOWS"),
                                   QStringLiteral("APPS"), QStringLiteral("HOTKEY")}};
    for (const QJsonValue& value : *listing) {
        const QJsonObject entry = value.toObject();
        QStringList apps;
        for (const QJsonValue& app : entry.value(QStringLiteral("apps")).toArray())
            apps.append(app.toString());
        const QString hotkey = entry.value(QStringLiteral("hotkey")).toString();
        // Every cell passes through printable. A null hotkey in the entry reads as an empty string
        // and shows as '-', and the apps are joined with commas.
        rows.push_back({printable(entry.value(QStringLiteral("name")).toString()),
                        QString::number(entry.value(QStringLiteral("windows")).toInteger()),
                        printable(apps.join(QStringLiteral(", "))),
                        printable(hotkey.isEmpty() ? QStringLiteral("-") : hotkey)});
    }
    printTable(context.out(), rows);
    co_return kExitSuccess;
}

} // namespace tavorin
