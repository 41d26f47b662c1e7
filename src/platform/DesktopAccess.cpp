/*
 * Turns a DesktopAccess record into a readiness state, that state's word, and the lines of the
 * doctor report, all translated under the "DesktopAccess" context. unreachableDesktop fills a
 * record for sessions with no usable desktop.
 */
#include "platform/DesktopAccess.h"

#include <QCoreApplication>

namespace tavorin {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("DesktopAccess", text);
}

QString yesNo(bool yes, const QString& reason) {
    const QString word = yes ? tr("yes") : tr("no");
    // yesNo(true, "via the extension") gives "yes (via the extension)"; an empty reason gives just
    // "yes".
    return reason.isEmpty() ? word : word + QStringLiteral(" (") + reason + u')';
}

} // namespace

DesktopReadiness readinessOf(const DesktopAccess& access) {
    // Unreachable windows mean NotAvailable whatever the hotkeys say; hotkeys only choose between
    // Ready and Limited.
    if (!access.windowsReachable)
        return DesktopReadiness::NotAvailable;
    return access.hotkeysBindable ? DesktopReadiness::Ready : DesktopReadiness::Limited;
}

QString readinessWord(DesktopReadiness readiness) {
    switch (readiness) {
    case DesktopReadiness::Ready:
        return tr("Ready");
    case DesktopReadiness::Limited:
        return tr("Limited");
    case DesktopReadiness::NotAvailable:
        // Breaking out lets NotAvailable and any value outside the enum share the last return.
        break;
    }
    return tr("Not available");
}

DesktopAccess unreachableDesktop(const QString& desktop, const QString& reason) {
    DesktopAccess access;
    access.desktop = desktop;
    access.windowsReason = reason;
    access.hotkeysReason = tr("no desktop to bind them with");
    access.help = tr("Tavorin cannot reach windows on this desktop.");
    access.action = DesktopAction::OpenHelp;
    access.actionLabel = tr("Show What Tavorin Needs");
    access.helpSection = QStringLiteral("other");
    return access;
}

QStringList accessReport(const DesktopAccess& access) {
    QStringList lines{
        tr("Desktop: %1").arg(access.desktop),
        tr("State: %1").arg(readinessWord(readinessOf(access))),
        tr("Windows reachable: %1").arg(yesNo(access.windowsReachable, access.windowsReason)),
        tr("Hotkeys bindable: %1").arg(yesNo(access.hotkeysBindable, access.hotkeysReason)),
    };
    // The Set-up line appears only when there was something to set up; Help always comes last.
    if (!access.setup.isEmpty())
        lines << tr("Set-up: %1").arg(access.setup);
    lines << tr("Help: %1").arg(access.help);
    return lines;
}

} // namespace tavorin
