#include "app/commands/LayoutListing.h"

#include "support/UuidText.h"
#include "triggers/LayoutHotkeyText.h"

namespace tavorin {

// Listings show the combination a layout holds, never an imported label that may name another.
QJsonObject layoutListingEntry(const Layout& layout) {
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

QJsonArray layoutListing(const std::vector<Layout>& layouts) {
    QJsonArray listing;
    for (const Layout& layout : layouts)
        listing.append(layoutListingEntry(layout));
    return listing;
}

} // namespace tavorin
