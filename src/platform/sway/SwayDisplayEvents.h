// Display changes on Sway or i3: each output event (or, on sway 1.7, which sends none, each
// workspace event, since outputs coming and going move workspaces) reads the outputs again
// and reports what changed against the last reading, by output number.
#pragma once

#include "platform/DisplayEvents.h"
#include "platform/sway/SwayIpc.h"

#include <QRect>

#include <map>

namespace tavorin {

class SwayDisplayEvents : public DisplayEvents {
    Q_OBJECT
public:
    explicit SwayDisplayEvents(SwayIpc& ipc, QObject* parent = nullptr);

    int registerReconfigurationCallback() override;
    void removeReconfigurationCallback() override;

    // Reads the outputs and reports the differences (called on each compositor event).
    void refresh();

private:
    std::map<quint32, QRectF> read() const;

    SwayIpc& ipc_;
    std::map<quint32, QRectF> known_;
    bool reporting_ = false;
};

} // namespace tavorin
