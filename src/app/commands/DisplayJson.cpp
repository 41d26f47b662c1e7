/*
 * Turns one DisplayInfo into a JSON object of its id, name, size, origin and built-in flag, for
 * the commands that print displays as JSON.
 */
#include "app/commands/DisplayJson.h"

namespace tavorin {

QJsonObject displayJson(const DisplayInfo& d) {
    // displayId is cast to qint64, an integer type that QJsonValue accepts.
    return {
        {QStringLiteral("displayId"), static_cast<qint64>(d.displayId)},
        {QStringLiteral("localizedName"), d.localizedName},
        {QStringLiteral("width"), d.width},
        {QStringLiteral("height"), d.height},
        {QStringLiteral("originX"), d.originX},
        {QStringLiteral("originY"), d.originY},
        {QStringLiteral("isBuiltIn"), d.isBuiltIn},
    };
}

} // namespace tavorin
