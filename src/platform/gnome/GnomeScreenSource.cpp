/*
 * Builds the screen list from the window system's monitor model, primary first. Frames are moved
 * into a space whose origin is the primary monitor's bottom-left corner, with y growing upward.
 */
#include "platform/gnome/GnomeScreenSource.h"

#include <algorithm>

namespace tavorin {

GnomeScreenSource::GnomeScreenSource(GnomeWindowSystem& windows, QObject* parent)
    : QObject(parent), windows_(windows) {}

quint32 GnomeScreenSource::numberFor(const QString& name) {
    // Each UTF-16 code unit is xored in and then multiplied, wrapping at 32 bits, so one name
    // always gives one number.
    quint32 hash = 2166136261u;
    for (QChar ch : name) {
        hash ^= ch.unicode();
        hash *= 16777619u;
    }
    return hash;
}

std::vector<Screen> GnomeScreenSource::screens() {
    std::vector<GnomeMonitor> monitors = windows_.model().monitors();
    // Primary monitors move to the front; the rest keep their model order.
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const GnomeMonitor& m) { return m.primary; });
    if (monitors.empty())
        return {};
    // If no monitor is flagged primary, the first in model order serves as the reference.
    const QRectF primary = monitors.front().frame;
    std::vector<Screen> list;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const GnomeMonitor& monitor = monitors[i];
        Screen screen;
        // Mutter's display configuration may not have answered yet; the index stands in.
        screen.name =
            monitor.connector.isEmpty() ? QStringLiteral("Monitor-%1").arg(i) : monitor.connector;
        screen.number = numberFor(screen.name);
        // Flips y around the primary's height. For example, with a 1920×1080 primary at (0,0) and
        // a monitor at (0,-1080) of height 1080, y = 1080 - (-1080 + 1080) = 1080, so it lies
        // above the primary.
        const QRectF topLeft = monitor.frame.translated(-primary.topLeft());
        screen.frame = QRectF(topLeft.x(), primary.height() - (topLeft.y() + topLeft.height()),
                              topLeft.width(), topLeft.height());
        screen.builtIn = monitor.builtIn;
        list.push_back(screen);
    }
    return list;
}

} // namespace tavorin
