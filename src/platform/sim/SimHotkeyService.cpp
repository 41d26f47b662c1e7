/*
 * Simulates hotkey registration in memory. registerHotkey hands out increasing references and
 * refuses a combination that another program holds or that a live registration already has.
 * unregisterHotkey drops a reference, and press finds the registration for a combination and emits
 * its id. Call counters let tests check how often each call ran.
 */
#include "platform/sim/SimHotkeyService.h"

namespace tavorin {

HotkeyService::Registration SimHotkeyService::registerHotkey(quint32 id, quint16 virtualKeyCode,
                                                             quint16 modifierMask) {
    ++registerCalls_;
    // A pending failNextWithoutReference wins over every other check, even for a taken
    // combination, and this one call uses it up.
    if (nextWithoutReference_) {
        nextWithoutReference_ = false;
        return {Status::Held, std::nullopt};
    }
    if (heldElsewhere_.count({virtualKeyCode, modifierMask}))
        return {Status::AlreadyTaken, std::nullopt};
    for (const auto& [reference, held] : held_) {
        if (held.keyCode == virtualKeyCode && held.mask == modifierMask)
            return {Status::AlreadyTaken, std::nullopt};
    }
    // References start at 1 and are never reused, so unregisterHotkey with a stale reference
    // erases nothing.
    const quint64 reference = nextReference_++;
    held_.emplace(reference, Held{id, virtualKeyCode, modifierMask});
    return {Status::Held, reference};
}

void SimHotkeyService::unregisterHotkey(quint64 reference) {
    ++unregisterCalls_;
    held_.erase(reference);
}

void SimHotkeyService::holdElsewhere(quint16 virtualKeyCode, quint16 modifierMask) {
    heldElsewhere_.insert({virtualKeyCode, modifierMask});
}

bool SimHotkeyService::press(quint16 virtualKeyCode, quint16 modifierMask) {
    for (const auto& [reference, held] : held_) {
        if (held.keyCode == virtualKeyCode && held.mask == modifierMask) {
            Q_EMIT pressed(held.id);
            return true;
        }
    }
    return false;
}

} // namespace tavorin
