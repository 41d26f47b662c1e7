/*
 * Builds QJsonValue forms of a UUID and a rectangle, spelled as JsonTextWriter spells them, and
 * tests a rectangle's four numbers for finiteness.
 */
#include "model/JsonWriter.h"

#include <cmath>

namespace tavorin {

QJsonValue uuidJson(const QUuid& id) {
    return QJsonValue(QLatin1StringView(id.toByteArray(QUuid::WithoutBraces).toUpper()));
}

QJsonArray rectJson(const QRectF& rect) {
    return QJsonArray{QJsonArray{rect.x(), rect.y()}, QJsonArray{rect.width(), rect.height()}};
}

bool isFiniteRect(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

} // namespace tavorin
