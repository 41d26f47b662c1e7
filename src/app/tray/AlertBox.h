// The desktop's message box for the interface's alerts.
#pragma once

#include <QMessageBox>

#include <memory>

namespace tavorin {

// The message is shown as written: it may quote a file's name or a reader's error, and a box
// left to guess the format would draw markup in it.
std::unique_ptr<QMessageBox> makeAlertBox(const QString& title, const QString& message);

} // namespace tavorin
