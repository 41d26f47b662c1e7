/*
 * Picks which desktop backend to use from the process environment, together with a reason for the
 * choice. A TAVORIN_DESKTOP value overrides detection. Otherwise the checks run in a fixed order:
 * Sway and KDE on Wayland, then i3 on X11, then GNOME, then plain X11. A Wayland session that
 * matches none of these gets no desktop.
 */
#include "platform/DesktopChoice.h"

#include <QStringList>

namespace tavorin {

namespace {

std::optional<DesktopKind> kindNamed(const QString& name) {
    // Matching ignores case and surrounding spaces: " Sway " picks Sway.
    const QString lower = name.trimmed().toLower();
    if (lower == QLatin1String("x11"))
        return DesktopKind::X11;
    if (lower == QLatin1String("sway"))
        return DesktopKind::Sway;
    if (lower == QLatin1String("i3"))
        return DesktopKind::I3;
    if (lower == QLatin1String("kwin"))
        return DesktopKind::KWin;
    if (lower == QLatin1String("gnome"))
        return DesktopKind::Gnome;
    return std::nullopt;
}

bool isKdeSession(const QProcessEnvironment& environment) {
    const QStringList desktops =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'));
    // Either "KDE" among the colon-separated desktops, in any case, or any non-empty
    // KDE_FULL_SESSION counts.
    return desktops.contains(QStringLiteral("KDE"), Qt::CaseInsensitive) ||
           !environment.value(QStringLiteral("KDE_FULL_SESSION")).isEmpty();
}

// GNOME's sessions name it among the desktops (Ubuntu's as "ubuntu:GNOME").
bool isGnomeSession(const QProcessEnvironment& environment) {
    const QStringList desktops =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'));
    return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

} // namespace

DesktopChoice chooseDesktop(const QProcessEnvironment& environment) {
    const QString forced = environment.value(QStringLiteral("TAVORIN_DESKTOP"));
    // A non-empty override decides alone: an unknown name gives no desktop rather than falling
    // back to detection.
    if (!forced.isEmpty()) {
        if (const auto kind = kindNamed(forced))
            return {kind, QStringLiteral("TAVORIN_DESKTOP=") + forced};
        return {std::nullopt, QStringLiteral("TAVORIN_DESKTOP names no desktop Tavorin knows (x11, "
                                             "sway, i3, kwin, gnome): ") +
                                  forced};
    }
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    // SWAYSOCK is checked before the KDE test, so a Wayland session with it is always Sway.
    if (wayland && !environment.value(QStringLiteral("SWAYSOCK")).isEmpty())
        return {DesktopKind::Sway, QStringLiteral("a Wayland session with SWAYSOCK")};
    if (wayland && isKdeSession(environment))
        return {DesktopKind::KWin, QStringLiteral("a KDE Wayland session")};
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    // i3 needs DISPLAY and is checked before GNOME and plain X11.
    if (x11 && !environment.value(QStringLiteral("I3SOCK")).isEmpty())
        return {DesktopKind::I3, QStringLiteral("an X11 session with I3SOCK")};
    // A GNOME Wayland session also sets DISPLAY for Xwayland: the shell's extension lists
    // Wayland and X11 windows alike.
    if ((wayland || x11) && isGnomeSession(environment))
        return {DesktopKind::Gnome, wayland ? QStringLiteral("a GNOME Wayland session")
                                            : QStringLiteral("a GNOME X11 session")};
    // Any other session with DISPLAY falls back to plain X11, even one that also has
    // WAYLAND_DISPLAY.
    if (x11)
        return {DesktopKind::X11, QStringLiteral("an X11 session")};
    // Reached only when WAYLAND_DISPLAY is set without DISPLAY and no known compositor matched.
    if (wayland)
        return {std::nullopt, QStringLiteral("this Wayland compositor offers no way to read and "
                                             "move other applications' windows (Sway, KWin "
                                             "and GNOME do)")};
    return {std::nullopt, QStringLiteral("no desktop session: neither DISPLAY nor "
                                         "WAYLAND_DISPLAY is set")};
}

} // namespace tavorin
