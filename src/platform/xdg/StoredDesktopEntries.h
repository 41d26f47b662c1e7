// The installed desktop entries as the last full read (GIO's) found them, kept in the user's
// cache folder, so a short-lived command names applications without reading every entry or
// loading GIO. The kept list counts only while nothing it was read from has changed: the
// application folders and their entry files (names, sizes, times), the folders of the program
// search path and of Debian's alternatives (where each entry's program was found), and the
// environment that decides what GIO reads and in which language.
#pragma once

#include "platform/xdg/DesktopEntryIndex.h"

#include <QByteArray>
#include <QProcessEnvironment>

#include <optional>

namespace tavorin {

// A digest of everything the entry list depends on: equal digests, equal lists.
QByteArray desktopEntriesFingerprint(const QProcessEnvironment& environment);

// $XDG_CACHE_HOME/tavorin/desktop-entries.json
QString storedDesktopEntriesPath();

// The kept list when it is there, well formed and made for `fingerprint`; nothing otherwise.
std::optional<std::vector<DesktopEntry>> readStoredDesktopEntries(const QString& path,
                                                                  const QByteArray& fingerprint);

// Keeps `entries`, read in full for `fingerprint`, for later commands, unless the kept list is
// already that one. A failure costs only speed, so it is not reported.
void storeDesktopEntries(const QString& path, const QByteArray& fingerprint,
                         const std::vector<DesktopEntry>& entries);

} // namespace tavorin
