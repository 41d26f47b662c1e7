// The platform services Tavorin runs on, handed to every manager so tests can give each a
// fresh simulated desktop. Services a manager does not need may be left empty.
#pragma once

namespace tavorin {

class AppLauncher;
class DesktopAccessSource;
class HotkeyService;
class ScreenSource;
class TrustProbe;
class WindowSystem;

struct Platform {
    WindowSystem* windows = nullptr;
    AppLauncher* launcher = nullptr;
    ScreenSource* screens = nullptr;
    TrustProbe* trust = nullptr;
    HotkeyService* hotkeys = nullptr;
    DesktopAccessSource* access = nullptr;
};

} // namespace tavorin
