/*
 * Turns each change signal of a screen source into per-display reports by comparing its list with
 * the previous one, and signals screenParametersChanged on every change.
 */
#include "platform/ScreenListEvents.h"

#include <map>

namespace tavorin {

ScreenListEvents::ScreenListEvents(ScreenSource& screens, QObject* parent)
    : DisplayEvents(parent), screens_(screens), last_(screens.screens()) {}

int ScreenListEvents::registerReconfigurationCallback() {
    reporting_ = true;
    // A fresh baseline, so changes from before registering are not reported.
    last_ = screens_.screens();
    return 0;
}

void ScreenListEvents::removeReconfigurationCallback() {
    reporting_ = false;
}

void ScreenListEvents::compare() {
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
            // Matched displays leave `before`, so what remains was removed: before {1, 2}, now {2
            // moved, 3} gives Moved 2, Added 3, Removed 1. A resize alone is not reported per
            // display.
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
