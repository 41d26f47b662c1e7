// Launches installed applications by their desktop-file id through GIO, on any desktop.
#pragma once

#include "platform/AppLauncher.h"
#include "platform/xdg/DesktopFileId.h"

namespace tavorin {

class DesktopAppLauncher final : public AppLauncher {
public:
    // The full path of the desktop entry `<bundleId>.desktop` found in the XDG application
    // folders, or nothing.
    std::optional<QString> findApplication(const QString& bundleId) override;

    // Launches the desktop entry at `location` (a path findApplication returned) with
    // startup notification. The entry's own command runs; no shell is involved.
    QCoro::Task<std::optional<QString>> launch(const QString& location) override;
};

} // namespace tavorin
