/*
 * Connects both a wake from sleep and a session unlock to the display manager's
 * scheduleFingerprint; the manager is the context object, so the connections end with it.
 */
#include "app/resident/WakeUps.h"

#include "displays/DisplayProfileManager.h"
#include "platform/dbus/SessionWakeWatch.h"

namespace tavorin {

void followWakeUps(SessionWakeWatch& watch, DisplayProfileManager& displays) {
    QObject::connect(&watch, &SessionWakeWatch::wokeUp, &displays,
                     &DisplayProfileManager::scheduleFingerprint);
    QObject::connect(&watch, &SessionWakeWatch::unlocked, &displays,
                     &DisplayProfileManager::scheduleFingerprint);
}

} // namespace tavorin
