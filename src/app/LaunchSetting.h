// The settings page's "launch applications on restore" switch: whether applying a layout may
// start the applications of the layout that are not running. On when never set.
#pragma once

namespace tavorin {

class LayoutEngine;
class Preferences;

bool launchAppsOnRestore(const Preferences& preferences);

// Makes every run of `engine`, whatever triggered it, follow the switch as it is at the
// start of that run. `preferences` must outlive the engine.
void followLaunchSetting(LayoutEngine& engine, const Preferences& preferences);

} // namespace tavorin
