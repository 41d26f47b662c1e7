#include "platform/OpenDesktop.h"

#include "platform/I3Session.h"
#include "platform/gnome/GnomeSession.h"
#include "platform/kwin/KWinSession.h"
#include "platform/sway/SwaySession.h"
#include "platform/x11/X11Session.h"
#include "support/Log.h"

#include <QCoreApplication>

namespace tavorin {

namespace {

std::optional<DesktopKind> kindNamed(const QString& name) {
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
    if (!forced.isEmpty()) {
        if (const auto kind = kindNamed(forced))
            return {kind, QStringLiteral("TAVORIN_DESKTOP=") + forced};
        return {std::nullopt, QStringLiteral("TAVORIN_DESKTOP names no desktop Tavorin knows (x11, "
                                             "sway, i3, kwin, gnome): ") +
                                  forced};
    }
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (wayland && !environment.value(QStringLiteral("SWAYSOCK")).isEmpty())
        return {DesktopKind::Sway, QStringLiteral("a Wayland session with SWAYSOCK")};
    if (wayland && isKdeSession(environment))
        return {DesktopKind::KWin, QStringLiteral("a KDE Wayland session")};
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    if (x11 && !environment.value(QStringLiteral("I3SOCK")).isEmpty())
        return {DesktopKind::I3, QStringLiteral("an X11 session with I3SOCK")};
    // A GNOME Wayland session also sets DISPLAY for Xwayland: the shell's extension lists
    // Wayland and X11 windows alike.
    if ((wayland || x11) && isGnomeSession(environment))
        return {DesktopKind::Gnome, wayland ? QStringLiteral("a GNOME Wayland session")
                                            : QStringLiteral("a GNOME X11 session")};
    if (x11)
        return {DesktopKind::X11, QStringLiteral("an X11 session")};
    if (wayland)
        return {std::nullopt, QStringLiteral("this Wayland compositor offers no way to read and "
                                             "move other applications' windows (Sway, KWin "
                                             "and GNOME do)")};
    return {std::nullopt, QStringLiteral("no desktop session: neither DISPLAY nor "
                                         "WAYLAND_DISPLAY is set")};
}

namespace {

// Without Tavorin's extension (not yet enabled, or the shell not yet restarted since it was
// installed) a GNOME X11 session is still an X11 desktop Tavorin can work with.
QCoro::Task<OpenedDesktop> openGnomeOrX11(bool wayland) {
    OpenedDesktop gnome = co_await openGnomeSession();
    if (gnome.session || wayland || qEnvironmentVariableIsEmpty("DISPLAY"))
        co_return gnome;
    logLine(QStringLiteral("GNOME: Working with the X11 window manager instead"));
    OpenedDesktop x11 = openX11Session();
    if (x11.session)
        x11.session->setSetup(gnome.setup, gnome.setupNotice);
    co_return x11;
}

} // namespace

DesktopAccess unopenedDesktopAccess(const DesktopChoice& choice, const OpenedDesktop& opened,
                                    const QProcessEnvironment& environment) {
    QString name = QCoreApplication::translate("OpenDesktop", "No desktop session");
    if (choice.kind) {
        switch (*choice.kind) {
        case DesktopKind::X11:
            name = QStringLiteral("X11");
            break;
        case DesktopKind::Sway:
            name = QStringLiteral("Sway");
            break;
        case DesktopKind::I3:
            name = QStringLiteral("i3");
            break;
        case DesktopKind::KWin:
            name = QStringLiteral("KDE Plasma (KWin)");
            break;
        case DesktopKind::Gnome:
            name = QStringLiteral("GNOME");
            break;
        }
    } else if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        name = QStringLiteral("Wayland");
    }
    DesktopAccess access =
        unreachableDesktop(name, opened.error.isEmpty() ? choice.reason : opened.error);
    access.setup = opened.setup;
    access.setupNotice = opened.setupNotice;
    if (choice.kind == DesktopKind::Gnome) {
        access.helpSection = QStringLiteral("gnome");
        if (!opened.setupNotice.isEmpty()) {
            // Nothing more to do now than the new login.
            access.help = opened.setupNotice;
            access.action = DesktopAction::None;
            access.actionLabel.clear();
        } else {
            access.help = QCoreApplication::translate(
                "OpenDesktop", "GNOME Shell does not run Tavorin's extension now.");
            access.action = DesktopAction::EnableGnomeExtension;
            access.actionLabel =
                QCoreApplication::translate("OpenDesktop", "Enable the Tavorin extension");
        }
    }
    return access;
}

QCoro::Task<OpenedDesktop> openDesktopSession() {
    const DesktopChoice choice = chooseDesktop(QProcessEnvironment::systemEnvironment());
    if (!choice.kind)
        co_return OpenedDesktop{nullptr, choice.reason};
    switch (*choice.kind) {
    case DesktopKind::X11:
        co_return openX11Session();
    case DesktopKind::Sway:
        co_return co_await openSwaySession(qEnvironmentVariable("SWAYSOCK"));
    case DesktopKind::I3:
        co_return co_await openI3Session(qEnvironmentVariable("I3SOCK"));
    case DesktopKind::Gnome:
        co_return co_await openGnomeOrX11(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    case DesktopKind::KWin:
        break;
    }
    co_return co_await openKWinSession();
}

} // namespace tavorin
