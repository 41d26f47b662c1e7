#include "platform/gnome/GnomeScreenSource.h"

#include <algorithm>
#include <map>

namespace tavorin {

GnomeScreenSource::GnomeScreenSource(GnomeWindowSystem& windows, QObject* parent)
    : QObject(parent), windows_(windows) {}

quint32 GnomeScreenSource::numberFor(const QString& name) {
    quint32 hash = 2166136261u;
    for (QChar ch : name) {
        hash ^= ch.unicode();
        hash *= 16777619u;
    }
    return hash;
}

std::vector<Screen> GnomeScreenSource::screens() {
    std::vector<GnomeMonitor> monitors = windows_.model().monitors();
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const GnomeMonitor& m) { return m.primary; });
    if (monitors.empty())
        return {};
    const QRectF primary = monitors.front().frame;
    std::vector<Screen> list;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const GnomeMonitor& monitor = monitors[i];
        Screen screen;
        // Mutter's display configuration may not have answered yet; the index stands in.
        screen.name =
            monitor.connector.isEmpty() ? QStringLiteral("Monitor-%1").arg(i) : monitor.connector;
        screen.number = numberFor(screen.name);
        const QRectF topLeft = monitor.frame.translated(-primary.topLeft());
        screen.frame = QRectF(topLeft.x(), primary.height() - (topLeft.y() + topLeft.height()),
                              topLeft.width(), topLeft.height());
        screen.builtIn = monitor.builtIn;
        list.push_back(screen);
    }
    return list;
}

GnomeDisplayEvents::GnomeDisplayEvents(GnomeScreenSource& screens, QObject* parent)
    : DisplayEvents(parent), screens_(screens), last_(screens.screens()) {
    connect(&screens_, &GnomeScreenSource::changed, this, &GnomeDisplayEvents::compare);
}

int GnomeDisplayEvents::registerReconfigurationCallback() {
    reporting_ = true;
    last_ = screens_.screens();
    return 0;
}

void GnomeDisplayEvents::removeReconfigurationCallback() {
    reporting_ = false;
}

void GnomeDisplayEvents::compare() {
    const std::vector<Screen> now = screens_.screens();
    if (reporting_) {
        std::map<quint32, QRectF> before;
        for (const Screen& s : last_)
            before[*s.number] = s.frame;
        for (const Screen& s : now) {
            auto it = before.find(*s.number);
            if (it == before.end())
                Q_EMIT displayReconfigured(*s.number, Added);
            else if (it->second.topLeft() != s.frame.topLeft())
                Q_EMIT displayReconfigured(*s.number, Moved);
            if (it != before.end())
                before.erase(it);
        }
        for (const auto& [number, frame] : before)
            Q_EMIT displayReconfigured(number, Removed);
    }
    last_ = now;
    Q_EMIT screenParametersChanged();
}

} // namespace tavorin
