// The tray application's graphical session, lent to the parts the command line shares with it
// (see platform/GuiServices.h).
#pragma once

namespace tavorin {

// Needs the QApplication.
void installTrayGuiServices();

} // namespace tavorin
