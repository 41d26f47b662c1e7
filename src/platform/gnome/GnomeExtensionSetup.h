// Whether GNOME Shell runs Tavorin's extension, and setting it up where it does not: the shell
// enables an extension it knows at once; one installed after the shell started is unknown to it
// until the user logs out and in, so it is only added to the enabled list for the next login.
#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

namespace tavorin {

inline const QString gnomeExtensionUuid = QStringLiteral("tavorin@brontel.com");

enum class GnomeExtensionState {
    Enabled,
    Disabled,   // the shell knows it, but it does not run
    Unknown,    // the shell has not seen it (installed after login)
    Unreachable // the shell does not answer
};

// What the shell says of the extension (org.gnome.Shell.Extensions).
QCoro::Task<GnomeExtensionState> gnomeExtensionState(QDBusConnection bus);
// Asks the shell to enable the extension it knows; whether it agreed.
QCoro::Task<bool> enableGnomeExtension(QDBusConnection bus);
// Adds the extension to org.gnome.shell enabled-extensions (and takes it off the disabled
// list) for the next login; false where GNOME Shell's settings are not installed.
bool addToEnabledGnomeExtensions();

} // namespace tavorin
