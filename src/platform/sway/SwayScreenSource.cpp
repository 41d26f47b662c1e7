/*
 * Turns parsed outputs into screens. The primary output from primarySwayOutput comes first and the
 * rest keep their order; coordinates are shifted so the primary's top-left is the origin, then
 * flipped so y grows upward from the primary's bottom edge. screens() asks for get_outputs over
 * the shared IPC on every call and yields no screens when that request fails.
 */
#include "platform/sway/SwayScreenSource.h"

namespace tavorin {

namespace {

bool isBuiltInConnector(const QString& connector) {
    return connector.startsWith(QLatin1String("eDP")) ||
           connector.startsWith(QLatin1String("LVDS")) ||
           connector.startsWith(QLatin1String("DSI"));
}

QString monitorName(const SwayOutput& output) {
    // Virtual outputs report placeholder makes; only a real monitor's model names it.
    const bool placeholder =
        output.make.isEmpty() ||
        output.make.compare(QLatin1String("Unknown"), Qt::CaseInsensitive) == 0 ||
        output.make.compare(QLatin1String("headless"), Qt::CaseInsensitive) == 0;
    if (placeholder || output.model.isEmpty() ||
        output.model.compare(QLatin1String("Unknown"), Qt::CaseInsensitive) == 0)
        return output.name;
    return output.model;
}

} // namespace

quint32 swayOutputNumber(const QString& connector) {
    // Each UTF-8 byte of the name is xored into the hash, which is then multiplied, wrapping
    // modulo 2^32. The same connector name always gives the same number, but two different names
    // can collide.
    quint32 hash = 2166136261u;
    for (const char byte : connector.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

std::vector<Screen> swayScreens(const std::vector<SwayOutput>& outputs) {
    const SwayOutput* primary = primarySwayOutput(outputs);
    if (!primary)
        return {};
    std::vector<const SwayOutput*> ordered{primary};
    for (const SwayOutput& output : outputs)
        if (&output != primary)
            ordered.push_back(&output);
    std::vector<Screen> screens;
    for (const SwayOutput* output : ordered) {
        const QRect r = output->rect.translated(-primary->rect.topLeft());
        Screen screen;
        screen.number = swayOutputNumber(output->name);
        screen.name = monitorName(*output);
        // Take a primary at (0,0) sized 1920x1080 and a second output at (1920,0) sized 1280x1024.
        // The second gets y = 1080 - (0 + 1024) = 56, so its top lines up with the primary's top
        // at 1080.
        screen.frame =
            QRectF(r.x(), primary->rect.height() - (r.y() + r.height()), r.width(), r.height());
        screen.builtIn = isBuiltInConnector(output->name);
        screens.push_back(std::move(screen));
    }
    return screens;
}

std::vector<Screen> SwayScreenSource::screens() {
    const std::optional<QJsonArray> reply = ipc_.requestArray(SwayRequest::GetOutputs);
    return reply ? swayScreens(parseSwayOutputs(*reply)) : std::vector<Screen>{};
}

} // namespace tavorin
