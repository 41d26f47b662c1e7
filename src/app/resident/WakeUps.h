// After waking from sleep or unlocking the session the displays are looked at again, as after
// any display change: the settle delay, recognition, and the automatic application of the
// recognised profile's layout when it is on (once: the same profile is not applied again).
#pragma once

namespace tavorin {

class DisplayProfileManager;
class SessionWakeWatch;

void followWakeUps(SessionWakeWatch& watch, DisplayProfileManager& displays);

} // namespace tavorin
