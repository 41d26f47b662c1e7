#include "app/commands/LayoutsCommand.h"

#include "app/commands/TextOutput.h"
#include "support/UuidText.h"
#include "triggers/LayoutHotkeyText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

namespace {

// Listings show the combination a layout holds, never an imported label that may name another.
QJsonObject layoutJson(const Layout& layout) {
    const QString hotkey = heldHotkeyText(layout);
    return {
        {QStringLiteral("id"), uuidText(layout.id)},
        {QStringLiteral("name"), layout.name},
        {QStringLiteral("icon"), layout.icon},
        {QStringLiteral("windows"), static_cast<qint64>(layout.windows.size())},
        {QStringLiteral("apps"), QJsonArray::fromStringList(layout.appNames())},
        // Unknown (null) for layouts saved before desktops were recorded.
        {QStringLiteral("desktops"),
         layout.desktopsSpanned() > 0 ? QJsonValue(layout.desktopsSpanned()) : QJsonValue()},
        {QStringLiteral("hotkey"), hotkey.isEmpty() ? QJsonValue() : QJsonValue(hotkey)},
        {QStringLiteral("updatedAt"),
         layout.updatedAt.toDateTime().toUTC().toString(Qt::ISODateWithMs)},
    };
}

} // namespace

QCoro::Task<int> runLayoutsCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(0, 0))
        co_return *exit;
    StoreAccess& store = context.store();
    if (const QString problem = store.layoutsProblem(); !problem.isEmpty())
        co_return context.fail(problem);
    const std::vector<Layout> layouts = store.layouts();

    if (args.isSet(QStringLiteral("json"))) {
        QJsonArray array;
        for (const Layout& layout : layouts)
            array.append(layoutJson(layout));
        context.out() << jsonPrintable(QJsonDocument(array).toJson(QJsonDocument::Indented));
        co_return kExitSuccess;
    }
    if (layouts.empty()) {
        context.out() << "No saved layouts.\n";
        co_return kExitSuccess;
    }
    std::vector<QStringList> rows{{QStringLiteral("NAME"), QStringLiteral("WINDOWS"),
                                   QStringLiteral("APPS"), QStringLiteral("HOTKEY")}};
    for (const Layout& layout : layouts) {
        const QString hotkey = heldHotkeyText(layout);
        rows.push_back({printable(layout.name), QString::number(layout.windows.size()),
                        printable(layout.appNames().join(QStringLiteral(", "))),
                        printable(hotkey.isEmpty() ? QStringLiteral("-") : hotkey)});
    }
    printTable(context.out(), rows);
    co_return kExitSuccess;
}

} // namespace tavorin
