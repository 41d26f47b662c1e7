// Which desktop this session runs, and opening it.
#pragma once

#include "platform/DesktopChoice.h"
#include "platform/DesktopSession.h"

namespace tavorin {

// Opens the desktop this process's environment names, waiting (suspended) for its first
// answer where the desktop needs one.
QCoro::Task<OpenedDesktop> openDesktopSession();

// The report on a desktop that did not open (`opened` has no session), named as its users know
// it; `environment` is the one `choice` was read from.
DesktopAccess unopenedDesktopAccess(const DesktopChoice& choice, const OpenedDesktop& opened,
                                    const QProcessEnvironment& environment);

} // namespace tavorin
