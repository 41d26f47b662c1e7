// Hotkeys for tests: registrations are kept in memory, presses are made by the test, and a
// combination can be marked as held by another program.
#pragma once

#include "platform/HotkeyService.h"

#include <map>
#include <set>
#include <utility>

namespace tavorin {

class SimHotkeyService final : public HotkeyService {
    Q_OBJECT
public:
    struct Held {
        quint32 id;
        quint16 keyCode;
        quint16 mask;
    };

    using HotkeyService::HotkeyService;

    Registration registerHotkey(quint32 id, quint16 virtualKeyCode, quint16 modifierMask) override;
    void unregisterHotkey(quint64 reference) override;

    // Another program holds this combination from now on.
    void holdElsewhere(quint16 virtualKeyCode, quint16 modifierMask);
    // The next registration succeeds but hands back no reference.
    void failNextWithoutReference() { nextWithoutReference_ = true; }

    // Presses a combination: reports the registration holding it, if any. Returns whether one did.
    bool press(quint16 virtualKeyCode, quint16 modifierMask);

    const std::map<quint64, Held>& held() const { return held_; }
    int registerCalls() const { return registerCalls_; }
    int unregisterCalls() const { return unregisterCalls_; }

private:
    std::map<quint64, Held> held_;
    std::set<std::pair<quint16, quint16>> heldElsewhere_;
    quint64 nextReference_ = 1;
    bool nextWithoutReference_ = false;
    int registerCalls_ = 0;
    int unregisterCalls_ = 0;
};

} // namespace tavorin
