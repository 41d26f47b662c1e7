// What Tavorin can do on the desktop in use, in the words the settings page, the popup's header
// and `tavorin doctor` show: which desktop, whether windows can be reached and hotkeys bound
// there, and the one piece of help that fits.
#pragma once

#include <QString>
#include <QStringList>

namespace tavorin {

// What the help line's button does.
enum class DesktopAction {
    None,
    OpenHelp,             // the bundled page, at this desktop's section
    EnableGnomeExtension, // asks GNOME Shell to run Tavorin's extension again
};

struct DesktopAccess {
    QString desktop; // as users know it: "X11 (Openbox)", "Sway", "KDE Plasma (KWin)", "GNOME"
    bool windowsReachable = false;
    QString windowsReason; // how Tavorin reaches them, or why it cannot
    bool hotkeysBindable = false;
    QString hotkeysReason;
    QString help; // one sentence
    DesktopAction action = DesktopAction::None;
    QString actionLabel;
    QString helpSection; // the help page's anchor for this desktop
    // What start-up found and did to set the desktop up (GNOME's extension); empty: nothing
    // to set up.
    QString setup;
    // Said once, the first time the set-up needs the user (logging out and in on GNOME).
    QString setupNotice;
};

enum class DesktopReadiness { Ready, Limited, NotAvailable };

DesktopReadiness readinessOf(const DesktopAccess& access);
// The header's word: "Ready", "Limited" or "Not available" (never a card's "Active").
QString readinessWord(DesktopReadiness readiness);

// For a session where Tavorin has no desktop to work with, with the reason.
DesktopAccess unreachableDesktop(const QString& desktop, const QString& reason);

// The report as `tavorin doctor` prints it, one "Label: value" line each.
QStringList accessReport(const DesktopAccess& access);

} // namespace tavorin
