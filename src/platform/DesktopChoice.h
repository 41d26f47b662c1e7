// Which desktop this session runs, read off its environment alone.
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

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

} // namespace tavorin
