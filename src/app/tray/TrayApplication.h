// `tavorin` without a command: the resident session with its interface, the tray icon and the
// popup. A second start shows the running one's popup and ends.
#pragma once

namespace tavorin {

// Runs until the user quits or the process is told to end; the exit status. Needs the
// application object made by main() for the interface.
int runTrayApplication();

} // namespace tavorin
