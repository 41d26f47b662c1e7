// Writing values the way every stored document spells them. The caller checks numbers for
// finiteness first: QJsonDocument would silently write a NaN or an infinity as null.
#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QRectF>
#include <QUuid>

namespace tavorin {

// Canonical 36-character form with upper-case hexadecimal digits.
QJsonValue uuidJson(const QUuid& id);

// [[x, y], [width, height]]
QJsonArray rectJson(const QRectF& rect);

bool isFiniteRect(const QRectF& rect);

} // namespace tavorin
