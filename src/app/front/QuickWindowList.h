// `tavorin windows [--json]` answered by the front program itself on X11, over one display
// connection, with the desktop entries the last full listing kept: QtCore and XCB, no D-Bus,
// no GIO. Anything else, and anything that is not as expected (another desktop, no kept
// entries or stale ones, no display, an unreadable list), is left to the command line, which
// answers it or explains what went wrong.
#pragma once

#include <optional>

namespace tavorin {

// The exit status when it listed the windows; nothing when the command line should.
std::optional<int> listWindowsQuickly(int argc, char** argv);

} // namespace tavorin
