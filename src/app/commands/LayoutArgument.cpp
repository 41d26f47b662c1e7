/*
 * Resolves a layout argument: text that parses as a UUID and matches a layout's id wins, otherwise
 * exactly one layout must carry that exact name. problem is written only on failure and must not
 * be null.
 */
#include "app/commands/LayoutArgument.h"

namespace tavorin {

std::optional<Layout> layoutFromArgument(const std::vector<Layout>& layouts, const QString& text,
                                         QString* problem) {
    const QUuid id = QUuid::fromString(text);
    if (!id.isNull()) {
        for (const Layout& layout : layouts) {
            if (layout.id == id)
                return layout;
        }
    }
    std::optional<Layout> found;
    for (const Layout& layout : layouts) {
        if (layout.name != text)
            continue;
        // A second layout with the same name makes the argument ambiguous: nothing is returned,
        // even though one match was already found.
        if (found) {
            *problem = QStringLiteral("several layouts are named '%1'; name it by its id "
                                      "(see 'tavorin layouts --json')")
                           .arg(text);
            return std::nullopt;
        }
        found = layout;
    }
    if (!found)
        *problem = QStringLiteral("no layout named '%1'").arg(text);
    return found;
}

} // namespace tavorin
