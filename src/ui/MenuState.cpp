#include "ui/MenuState.h"

#include "engine/PermissionsManager.h"

namespace tavorin {

MenuState::MenuState(PermissionsManager& permissions, MenuTransfers transfers, MenuDialogs dialogs,
                     QObject* parent)
    : QObject(parent), permissions_(permissions), transfers_(std::move(transfers)),
      dialogs_(std::move(dialogs)) {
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
    if (schedulesEnabled_ == enabled)
        return;
    schedulesEnabled_ = enabled;
    Q_EMIT schedulesEnabledChanged();
}

void MenuState::openAccessibilitySettings() {
    permissions_.openSystemSettings();
}

void MenuState::exportLayouts() {
    if (!dialogs_.chooseExportFile || !transfers_.exportTo)
        return;
    const QString path = dialogs_.chooseExportFile(exportFileName);
    if (path.isEmpty())
        return; // cancelled: not an error
    showOutcome(transfers_.exportTo(path));
}

void MenuState::importLayouts() {
    if (!dialogs_.chooseImportFile || !transfers_.importFrom)
        return;
    const QString path = dialogs_.chooseImportFile();
    if (path.isEmpty())
        return;
    showOutcome(transfers_.importFrom(path));
}

void MenuState::showOutcome(const FileTransfer& outcome) {
    if (!dialogs_.alert)
        return;
    // One alert serves both directions; its only success title is the export's.
    if (outcome.ok)
        dialogs_.alert(tr("Export Successful"), outcome.message);
    else
        dialogs_.alert(tr("Import/Export Error"), outcome.message.isEmpty()
                                                      ? tr("An unknown error occurred")
                                                      : outcome.message);
}

void MenuState::quit() {
    Q_EMIT quitRequested();
}

} // namespace tavorin
