// Takes the keyboard for the hotkey recorder: Qt Quick's key events in QML do not carry the
// X keysym, so the item reads Qt's own key events and hands the recorder what it needs.
#pragma once

#include "ui/HotkeyRecorderModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tavorin {


class HotkeyCaptureArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavorin::HotkeyRecorderModel* recorder READ recorder WRITE setRecorder NOTIFY
                   recorderChanged)

public:
    explicit HotkeyCaptureArea(QQuickItem* parent = nullptr);

    HotkeyRecorderModel* recorder() const { return recorder_; }
    void setRecorder(HotkeyRecorderModel* recorder);

Q_SIGNALS:
    void recorderChanged();
    // Space or Return while idle: the host starts recording.
    void startRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointer<HotkeyRecorderModel> recorder_;
};

} // namespace tavorin
