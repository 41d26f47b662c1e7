// Which KWin runs: its scripting interface changed between KWin 5 and 6.
#pragma once

#include <QString>

#include <optional>

namespace tavorin {

// The major version in the "KWin version: 6.3.6" line of `org.kde.KWin.supportInformation`.
std::optional<int> parseKWinMajorVersion(const QString& supportInformation);

} // namespace tavorin
