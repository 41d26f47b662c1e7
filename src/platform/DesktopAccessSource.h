// Where the report on the desktop in use comes from, and the one thing it can do to help.
#pragma once

#include "platform/DesktopAccess.h"

namespace tavorin {

class DesktopAccessSource {
public:
    virtual ~DesktopAccessSource() = default;
    // `windowsReachable` is the trust probe's latest answer (it is read off the main thread).
    virtual DesktopAccess access(bool windowsReachable) const = 0;
    // Does what the report's action says, other than showing the help page.
    virtual void takeAccessAction() {}
};

} // namespace tavorin
