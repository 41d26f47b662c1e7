// Counts as the interface, notifications and command line say them: "1 window", "2 windows",
// never "window(s)". English has one singular form; each text is still translatable whole.
#pragma once

#include <QString>

namespace tavorin {

QString windowCountText(qint64 count);
QString appCountText(qint64 count);
QString displayCountText(qint64 count);
QString layoutCountText(qint64 count);
// A layout's counts on its card and in the quick switcher: "5 windows • 3 apps".
QString windowsAndAppsText(qint64 windows, qint64 apps);

} // namespace tavorin
