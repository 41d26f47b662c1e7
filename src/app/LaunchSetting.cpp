#include "app/LaunchSetting.h"

#include "engine/LayoutEngine.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"

namespace tavorin {

bool launchAppsOnRestore(const Preferences& preferences) {
    // Absent (or anything but a switch) keeps the default: on.
    return preferences.storedJson(prefkeys::launchAppsOnRestore) != QByteArray("false");
}

void followLaunchSetting(LayoutEngine& engine, const Preferences& preferences) {
    engine.setLaunchSetting([&preferences] { return launchAppsOnRestore(preferences); });
}

} // namespace tavorin
