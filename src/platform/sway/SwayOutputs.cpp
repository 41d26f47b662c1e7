/*
 * Turns a get_outputs JSON reply into a list of active outputs with checked rectangles and scales,
 * and picks one of them as the primary. parseSwayOutputs drops entries that are inactive, unnamed
 * or badly shaped, and uses rectOf to check each geometry. primarySwayOutput returns a pointer
 * into the vector it is given, so that vector must outlive the pointer.
 */
#include "platform/sway/SwayOutputs.h"

#include <QJsonObject>

namespace tavorin {

namespace {

std::optional<QRect> rectOf(const QJsonObject& object) {
    // The limit is 2^24 = 16777216. A missing coordinate defaults to one below -limit and a
    // missing size to -1, so an absent field fails the range test below instead of quietly
    // becoming zero.
    constexpr double limit = 1 << 24;
    const double values[] = {object.value(QLatin1String("x")).toDouble(-limit - 1),
                             object.value(QLatin1String("y")).toDouble(-limit - 1),
                             object.value(QLatin1String("width")).toDouble(-1),
                             object.value(QLatin1String("height")).toDouble(-1)};
    // A position must lie within ±16777216 and a size within (0, 16777216]. For example, a width
    // of 0 or an x of 20000000 gives nullopt, and these bounds also keep the int conversion in
    // range.
    if (values[0] < -limit || values[0] > limit || values[1] < -limit || values[1] > limit ||
        values[2] <= 0 || values[2] > limit || values[3] <= 0 || values[3] > limit)
        return std::nullopt;
    // int() truncates toward zero, so an x of 10.7 becomes 10.
    return QRect(int(values[0]), int(values[1]), int(values[2]), int(values[3]));
}

} // namespace

std::vector<SwayOutput> parseSwayOutputs(const QJsonArray& reply) {
    std::vector<SwayOutput> outputs;
    for (const QJsonValue& value : reply) {
        const QJsonObject object = value.toObject();
        const QString name = object.value(QLatin1String("name")).toString();
        // Disabled outputs (and i3's "xroot" pseudo output) are no screens.
        if (name.isEmpty() || !object.value(QLatin1String("active")).toBool(false))
            continue;
        const auto rect = rectOf(object.value(QLatin1String("rect")).toObject());
        if (!rect)
            continue;
        SwayOutput output;
        output.name = name;
        output.make = object.value(QLatin1String("make")).toString();
        output.model = object.value(QLatin1String("model")).toString();
        output.serial = object.value(QLatin1String("serial")).toString();
        output.rect = *rect;
        const double scale = object.value(QLatin1String("scale")).toDouble(1.0);
        // A missing, zero, negative or above-16 scale falls back to 1.0; for example 0 or 32
        // becomes 1.0, while 1.5 is kept.
        output.scale = scale > 0 && scale <= 16 ? scale : 1.0;
        output.focused = object.value(QLatin1String("focused")).toBool(false);
        outputs.push_back(std::move(output));
    }
    return outputs;
}

const SwayOutput* primarySwayOutput(const std::vector<SwayOutput>& outputs) {
    const SwayOutput* best = nullptr;
    for (const SwayOutput& output : outputs) {
        // An output covering (0,0) wins at once, even if an earlier one lies further left.
        // Otherwise the smallest x wins, with ties going to the smaller y, and an empty list gives
        // nullptr. For example, with (1920,0) and (-1280,200), where neither holds the origin, the
        // second is chosen.
        if (output.rect.contains(0, 0))
            return &output;
        if (!best || output.rect.x() < best->rect.x() ||
            (output.rect.x() == best->rect.x() && output.rect.y() < best->rect.y()))
            best = &output;
    }
    return best;
}

} // namespace tavorin
