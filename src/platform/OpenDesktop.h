// Which desktop this session runs, and opening it.
#pragma once

#include "platform/DesktopSession.h"

#include <QProcessEnvironment>

namespace tavorin {

enum class DesktopKind { X11, Sway, I3, KWin, Gnome };

struct DesktopChoice {
    std::optional<DesktopKind> kind; // nothing: no desktop Tavorin can work with
    QString reason;                  // why this one (or why none), for the log and errors
};

// Read off the session's environment: TAVORIN_DESKTOP (x11, sway, i3, kwin, gnome) when set;
// else Sway on Wayland with SWAYSOCK; KWin on Wayland in a KDE session; i3 when I3SOCK is set
// on X11; GNOME in a GNOME session (Wayland or X11); else X11 with DISPLAY.
DesktopChoice chooseDesktop(const QProcessEnvironment& environment);

// Opens the desktop this process's environment names, waiting (suspended) for its first
// answer where the desktop needs one.
QCoro::Task<OpenedDesktop> openDesktopSession();

// The report on a desktop that did not open (`opened` has no session), named as its users know
// it; `environment` is the one `choice` was read from.
DesktopAccess unopenedDesktopAccess(const DesktopChoice& choice, const OpenedDesktop& opened,
                                    const QProcessEnvironment& environment);

} // namespace tavorin
