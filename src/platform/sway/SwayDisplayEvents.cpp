/*
 * Tracks the compositor's outputs by number and turns each change into display reports. The
 * constructor takes a first reading. Output events, or workspace events where no output events are
 * subscribed, call refresh. refresh reads the outputs again, diffs them against the last reading,
 * stores the new reading, emits displayReconfigured for each change only while registered, then
 * emits screenParametersChanged.
 */
#include "platform/sway/SwayDisplayEvents.h"

#include "platform/sway/SwayScreenSource.h"

namespace tavorin {

SwayDisplayEvents::SwayDisplayEvents(SwayIpc& ipc, QObject* parent)
    : DisplayEvents(parent), ipc_(ipc) {
    known_ = read();
    connect(&ipc_, &SwayIpc::outputEvent, this, &SwayDisplayEvents::refresh);
    connect(&ipc_, &SwayIpc::workspaceEvent, this, [this] {
        if (!ipc_.hasOutputEvents())
            refresh();
    });
}

int SwayDisplayEvents::registerReconfigurationCallback() {
    // Reading afresh here means changes made while unregistered are not reported later as new
    // ones.
    known_ = read();
    reporting_ = true;
    return 0;
}

void SwayDisplayEvents::removeReconfigurationCallback() {
    reporting_ = false;
}

std::map<quint32, QRectF> SwayDisplayEvents::read() const {
    std::map<quint32, QRectF> frames;
    const std::optional<QJsonArray> reply = ipc_.requestArray(SwayRequest::GetOutputs);
    // A failed request gives an empty map, so the next refresh reports every known output as
    // Removed, and the next good reading reports them all as Added.
    if (!reply)
        return frames;
    for (const Screen& screen : swayScreens(parseSwayOutputs(*reply)))
        frames.emplace(*screen.number, screen.frame);
    return frames;
}

void SwayDisplayEvents::refresh() {
    std::map<quint32, QRectF> now = read();
    if (now == known_)
        return;
    std::vector<std::pair<quint32, quint32>> changes;
    for (const auto& [number, frame] : now) {
        const auto before = known_.find(number);
        if (before == known_.end())
            changes.emplace_back(number, Added);
        else if (before->second != frame)
            changes.emplace_back(number, Moved);
    }
    for (const auto& [number, frame] : known_)
        if (!now.count(number))
            changes.emplace_back(number, Removed);
    // known_ is updated whether or not anyone is registered, so the next refresh compares against
    // this reading.
    known_ = std::move(now);
    if (reporting_)
        for (const auto& [number, flags] : changes)
            Q_EMIT displayReconfigured(number, flags);
    // Emitted on any change, registered or not.
    Q_EMIT screenParametersChanged();
}

} // namespace tavorin
