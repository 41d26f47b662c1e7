/*
 * Picks the desktop from the process environment and opens its session, and builds the report
 * shown when none opened. A GNOME session whose extension does not answer falls back to the X11
 * window manager on X11, keeping GNOME's set-up notes.
 */
#include "platform/OpenDesktop.h"

#include "platform/I3Session.h"
#include "platform/gnome/GnomeSession.h"
#include "platform/kwin/KWinSession.h"
#include "platform/sway/SwaySession.h"
#include "platform/x11/X11Session.h"
#include "platform/xdg/DesktopEntryIndex.h"
#include "support/Log.h"

#include <QCoreApplication>

namespace tavorin {

namespace {

// Without Tavorin's extension (not yet enabled, or the shell not yet restarted since it was
// installed) a GNOME X11 session is still an X11 desktop Tavorin can work with.
QCoro::Task<OpenedDesktop> openGnomeOrX11(bool wayland) {
    OpenedDesktop gnome = co_await openGnomeSession();
    // GNOME's own result stands when it opened, on Wayland, or with no DISPLAY to fall back to.
    if (gnome.session || wayland || qEnvironmentVariableIsEmpty("DISPLAY"))
        co_return gnome;
    logLine(QStringLiteral("GNOME: Working with the X11 window manager instead"));
    OpenedDesktop x11 = openX11Session(std::make_unique<GioDesktopEntryIndex>());
    // Carried over so the user still learns what start-up did for the extension.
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
    // An opening error, when there is one, explains more than why this desktop was chosen.
    DesktopAccess access =
        unreachableDesktop(name, opened.error.isEmpty() ? choice.reason : opened.error);
    access.setup = opened.setup;
    access.setupNotice = opened.setupNotice;
    // For GNOME the user is pointed at its help section and, unless set-up already left a notice
    // to follow, offered to enable the extension.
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
    // No desktop chosen: no session, with the choice's reason as the error.
    if (!choice.kind)
        co_return OpenedDesktop{nullptr, choice.reason};
    switch (*choice.kind) {
    case DesktopKind::X11:
        // The X11 session opens without waiting.
        co_return openX11Session(std::make_unique<GioDesktopEntryIndex>());
    case DesktopKind::Sway:
        co_return co_await openSwaySession(qEnvironmentVariable("SWAYSOCK"));
    case DesktopKind::I3:
        // No display name is passed, so i3's hotkeys use $DISPLAY.
        co_return co_await openI3Session(qEnvironmentVariable("I3SOCK"));
    case DesktopKind::Gnome:
        co_return co_await openGnomeOrX11(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    // KWin leaves the switch and is opened after it.
    case DesktopKind::KWin:
        break;
    }
    co_return co_await openKWinSession();
}

} // namespace tavorin
