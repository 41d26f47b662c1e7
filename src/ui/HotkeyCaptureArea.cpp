/*
 * Passes this item's key presses, key releases and focus loss to the recorder set on it; the
 * recorder is held through a QPointer, so a destroyed recorder reads as none and every key passes
 * on. While the recorder is idle, only Space and Return are taken, as startRequested. While it
 * records, each press except a bare Escape goes to the recorder, and the recorder's answer decides
 * whether the event is accepted.
 */
#include "ui/HotkeyCaptureArea.h"

#include "ui/HotkeyRecorderModel.h"

#include <QKeyEvent>

namespace tavorin {

HotkeyCaptureArea::HotkeyCaptureArea(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemAcceptsInputMethod, false);
    setActiveFocusOnTab(true);
}

void HotkeyCaptureArea::setRecorder(HotkeyRecorderModel* recorder) {
    if (recorder_ == recorder)
        return;
    recorder_ = recorder;
    Q_EMIT recorderChanged();
}

void HotkeyCaptureArea::keyPressEvent(QKeyEvent* event) {
    if (!recorder_) {
        event->ignore();
        return;
    }
    if (!recorder_->isRecording()) {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
            Q_EMIT startRequested();
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    // Escape alone is no combination anyone can take: it closes the recorder instead, as it
    // closes whatever else is open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    // The modifier state is reported before the press, so the recorder sees the flags that belong
    // to this press.
    recorder_->qtModifiersChanged(static_cast<int>(event->modifiers()));
    event->setAccepted(
        recorder_->qtKeyPressed(static_cast<int>(event->modifiers()), event->nativeVirtualKey()));
}

void HotkeyCaptureArea::keyReleaseEvent(QKeyEvent* event) {
    if (recorder_ && recorder_->isRecording()) {
        recorder_->qtModifiersChanged(static_cast<int>(event->modifiers()));
        event->accept();
        return;
    }
    event->ignore();
}

void HotkeyCaptureArea::focusOutEvent(QFocusEvent* event) {
    // The recorder hears of the focus loss before the base class handles the event.
    if (recorder_)
        recorder_->focusLost();
    QQuickItem::focusOutEvent(event);
}

} // namespace tavorin
