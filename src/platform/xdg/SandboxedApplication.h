// Flatpak and Snap applications: which one a process belongs to, read from what the sandbox
// leaves about the process under /proc, and where their desktop entries are exported.
//
// A Flatpak process has /.flatpak-info in its root (seen from outside as
// /proc/PID/root/.flatpak-info) and runs in an "app-flatpak-ID-N.scope" cgroup; a Snap process
// runs in a "snap.NAME.APP.*.scope" cgroup, and its exported desktop entry is NAME_APP.desktop.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavorin {

// The desktop-file id (without ".desktop") of the sandboxed application process `pid` belongs
// to, or nothing for a process outside Flatpak and Snap (or one that is gone). `procRoot` is
// "/proc" except in tests.
std::optional<QString> sandboxedApplicationId(qint32 pid,
                                              const QString& procRoot = QStringLiteral("/proc"));

// The parts, for tests: the [Application] name of a .flatpak-info file, and the application a
// /proc/PID/cgroup file names.
std::optional<QString> flatpakIdFromInfo(const QByteArray& flatpakInfo);
std::optional<QString> sandboxedIdFromCgroup(const QByteArray& cgroup);

// Where Flatpak (system-wide and per user) and Snap export their applications' desktop
// entries, as XDG data folders: `dataHome` is $XDG_DATA_HOME (or ~/.local/share).
QStringList sandboxExportDataDirs(const QString& dataHome);

// The XDG data folders with the export folders above added at the end, each once; the desktop
// sessions that know Flatpak and Snap set them up this way, others leave them out.
QString withSandboxExports(const QString& dataDirs, const QString& dataHome);

// Adds the export folders to this process's XDG_DATA_DIRS, so GIO finds the sandboxed
// applications' entries. Call before anything asks GIO for applications.
void addSandboxExportsToDataDirs();

} // namespace tavorin
