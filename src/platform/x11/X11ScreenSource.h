// The connected monitors as RandR 1.5 reports them, primary first.
#pragma once

#include "platform/ScreenSource.h"
#include "platform/x11/X11Connection.h"

namespace tavorin {

// Whether a connector is the panel of a portable computer.
bool isBuiltInConnector(const QString& connector);

class X11ScreenSource : public ScreenSource {
public:
    explicit X11ScreenSource(X11Connection& connection);

    // Identifier: the monitor's first output, or its name atom when it has none. Name: the
    // EDID monitor name, else the RandR monitor name. Without RandR 1.5 (or with no active
    // monitor) the root window is the one screen, identifier 0.
    std::vector<Screen> screens() override;

private:
    X11Connection& connection_;
};

} // namespace tavorin
