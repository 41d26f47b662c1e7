/*
 * Makes an iconless message box with one OK button that stays above other windows, and shows its
 * message as plain text so that markup in it is not interpreted.
 */
#include "app/tray/AlertBox.h"

namespace tavorin {

std::unique_ptr<QMessageBox> makeAlertBox(const QString& title, const QString& message) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, title, message, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    return box;
}

} // namespace tavorin
