/*
 * Backs the menu's QML with permission state and with layout export and import. The constructor
 * caches the desktop access snapshot and reads it again on each accessibility status change, so
 * the access getters read the cache and notify through one signal. Export and import run through
 * the injected dialog and transfer callbacks and then through showOutcome into setMessage. The
 * popup shows that message until dismissMessage clears it.
 */
#include "ui/MenuState.h"

#include "engine/PermissionsManager.h"
#include "support/CountText.h"

namespace tavorin {

MenuState::MenuState(PermissionsManager& permissions, MenuTransfers transfers, MenuDialogs dialogs,
                     QObject* parent)
    : QObject(parent), permissions_(permissions), transfers_(std::move(transfers)),
      dialogs_(std::move(dialogs)) {
    // Read before connecting, so the getters have a value before any change is reported.
    access_ = permissions_.desktopAccess();
    connect(&permissions_, &PermissionsManager::accessibilityStatusChanged, this, [this] {
        access_ = permissions_.desktopAccess();
        Q_EMIT accessibilityChanged();
    });
}

QString MenuState::setupNotice() const {
    return permissions_.setupNotice();
}

bool MenuState::accessibilityGranted() const {
    return permissions_.isGranted();
}

void MenuState::setSchedulesEnabled(bool enabled) {
    // An unchanged value emits nothing, so bindings are not evaluated again.
    if (schedulesEnabled_ == enabled)
        return;
    schedulesEnabled_ = enabled;
    Q_EMIT schedulesEnabledChanged();
}

void MenuState::openAccessibilitySettings() {
    permissions_.openSystemSettings();
}

void MenuState::exportLayouts() {
    // Either callback may be left empty; the action then does nothing and no message appears.
    if (!dialogs_.chooseExportFile || !transfers_.exportTo)
        return;
    const QString path = dialogs_.chooseExportFile(exportFileName);
    if (path.isEmpty())
        return; // cancelled: not an error
    const FileTransfer outcome = transfers_.exportTo(path);
    // Where the file went: the dialog may have added the extension, or followed a link.
    showOutcome(outcome.ok ? tr("Exported %1").arg(layoutCountText(outcome.count))
                           : tr("Export Failed"),
                outcome, path);
}

void MenuState::importLayouts() {
    if (!dialogs_.chooseImportFile || !transfers_.importFrom)
        return;
    const QString path = dialogs_.chooseImportFile();
    if (path.isEmpty())
        return;
    const FileTransfer outcome = transfers_.importFrom(path);
    // Import passes no detail, so a successful import shows only its title.
    showOutcome(outcome.ok ? tr("Imported %1").arg(layoutCountText(outcome.count))
                           : tr("Import Failed"),
                outcome, QString());
}

void MenuState::showOutcome(const QString& title, const FileTransfer& outcome,
                            const QString& detail) {
    // On success the detail (the chosen export path) is the text. On failure it is the transfer's
    // message, or a generic text when that is empty, so a failure never shows a blank sheet.
    if (outcome.ok)
        setMessage(title, detail);
    else
        setMessage(title,
                   outcome.message.isEmpty() ? tr("An unknown error occurred") : outcome.message);
}

void MenuState::setMessage(const QString& title, const QString& text) {
    messageTitle_ = title;
    messageText_ = text;
    Q_EMIT messageChanged();
}

void MenuState::dismissMessage() {
    // An empty title means no message is up, so a second dismissal emits nothing.
    if (messageTitle_.isEmpty())
        return;
    setMessage({}, {});
}

void MenuState::quit() {
    // Only signals; whatever is connected does the quitting.
    Q_EMIT quitRequested();
}

} // namespace tavorin
