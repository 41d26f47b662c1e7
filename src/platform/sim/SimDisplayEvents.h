// Display change events that tests raise by hand.
#pragma once

#include "platform/DisplayEvents.h"

namespace tavorin {

class SimDisplayEvents final : public DisplayEvents {
    Q_OBJECT
public:
    using DisplayEvents::DisplayEvents;

    int registrationResult = 0; // what registering answers
    bool registered = false;

    int registerReconfigurationCallback() override {
        registered = registrationResult == 0;
        return registrationResult;
    }
    void removeReconfigurationCallback() override { registered = false; }

    // Delivers one report, as the platform would, only while registered.
    void reconfigure(quint32 displayId, quint32 flags) {
        if (registered)
            Q_EMIT displayReconfigured(displayId, flags);
    }
};

} // namespace tavorin
