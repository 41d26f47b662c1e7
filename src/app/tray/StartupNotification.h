// Ends the startup feedback (a busy cursor, a "starting" entry in a task bar) a launcher shows
// for an application started from a desktop entry with StartupNotify. Qt ends it when the
// first window maps, but the tray application maps none when its icon goes to a
// StatusNotifierItem host or no tray is there, and the feedback would stay until the
// launcher's timeout.
#pragma once

#include <QByteArray>

namespace tavorin {

// The DESKTOP_STARTUP_ID the launcher set; read before Qt's application object takes it.
QByteArray launcherStartupId();

// Sends the X startup-notification "remove" message for `startupId` on the display Qt uses.
// Nothing happens for an empty id or without a display.
void completeStartupNotification(const QByteArray& startupId);

} // namespace tavorin
