// The names Qt files settings and reports under; the command line and the tray application
// give the same ones.
#pragma once

namespace tavorin {

// Needs the application object.
void setApplicationNames();

} // namespace tavorin
