// The hotkey recorder for QML: Qt's key events (modifiers and the X keysym a key event carries
// as its native virtual key) turned into the device-independent flags and virtual key codes
// the recorder works with.
#pragma once

#include "triggers/HotkeyRecorder.h"

#include <QtQml/qqmlregistration.h>

namespace tavorin {

class HotkeyRecorderModel : public HotkeyRecorder {
    Q_OBJECT
    QML_ELEMENT
    // The stored combination of the layout, shown while idle; empty for none.
    Q_PROPERTY(QString currentHotkey READ currentHotkeyText WRITE setCurrentHotkeyText NOTIFY
                   currentHotkeyChanged)

public:
    explicit HotkeyRecorderModel(QObject* parent = nullptr);

    QString currentHotkeyText() const { return currentHotkey().value_or(QString()); }
    void setCurrentHotkeyText(const QString& text);

    // Qt::KeyboardModifiers -> the device-independent flags.
    static quint64 modifierFlags(int qtModifiers);

    // A key went down; false when the recorder does not take it (it is idle, or the key has no
    // virtual key code).
    Q_INVOKABLE bool qtKeyPressed(int qtModifiers, quint32 keysym);
    Q_INVOKABLE void qtModifiersChanged(int qtModifiers);

Q_SIGNALS:
    void currentHotkeyChanged();
};

} // namespace tavorin
