// Every key Tavorin reads or writes in the preferences file, with its value when absent.
#pragma once

#include <QLatin1String>

namespace tavorin::prefkeys {

// Bytes: the layouts document. Absent: no layouts.
inline constexpr QLatin1String layouts("com.brontel.tavorin.layouts");
// String list of upper-case layout identifiers, newest first. Absent: empty.
inline constexpr QLatin1String recentlyApplied("com.brontel.tavorin.recentlyApplied");
// Bytes: the display profiles document. Absent: no profiles.
inline constexpr QLatin1String displayProfiles("com.brontel.tavorin.displayProfiles");
// Boolean. Absent: false.
inline constexpr QLatin1String autoApplyEnabled("com.brontel.tavorin.autoApplyEnabled");
// Number of seconds; only ever read. Absent, or not above 0: 2 seconds.
inline constexpr QLatin1String displayChangeDelay("com.brontel.tavorin.displayChangeDelay");
// Bytes: the schedules document. Absent: no schedules.
inline constexpr QLatin1String schedules("com.brontel.tavorin.schedules");
// Boolean. Absent: false.
inline constexpr QLatin1String schedulesEnabled("com.brontel.tavorin.schedulesEnabled");
// Boolean settings of the settings page. Absent: false and true.
inline constexpr QLatin1String launchAtLogin("launchAtLogin");
inline constexpr QLatin1String launchAppsOnRestore("launchAppsOnRestore");
// Boolean: the desktop set-up's notice (log out and in once, on GNOME) was told. Absent: false.
inline constexpr QLatin1String setupNoticeShown("setupNoticeShown");
// Boolean: a notification after runs no open view shows. Absent: true.
inline constexpr QLatin1String notifyAfterRuns("notifyAfterRuns");

} // namespace tavorin::prefkeys
