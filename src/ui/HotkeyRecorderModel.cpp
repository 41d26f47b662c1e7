/*
 * Turns Qt's modifier mask and the keysym carried as a key event's native virtual key into the
 * flags and virtual key codes of the inherited HotkeyRecorder, then calls its keyDown and
 * flagsChanged.
 */
#include "ui/HotkeyRecorderModel.h"

#include "platform/VirtualKeys.h"

namespace tavorin {

HotkeyRecorderModel::HotkeyRecorderModel(QObject* parent) : HotkeyRecorder(systemBeep, parent) {}

void HotkeyRecorderModel::setCurrentHotkeyText(const QString& text) {
    if (text == currentHotkeyText())
        return;
    // An empty text clears the stored combination rather than storing an empty string.
    setCurrentHotkey(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    Q_EMIT currentHotkeyChanged();
}

// Each Qt modifier sets its own bit, and all other bits of the mask are dropped; for example,
// Shift with Control gives 0x60000.
quint64 HotkeyRecorderModel::modifierFlags(int qtModifiers) {
    quint64 flags = 0;
    if (qtModifiers & Qt::ShiftModifier)
        flags |= 0x20000;
    if (qtModifiers & Qt::ControlModifier)
        flags |= 0x40000;
    if (qtModifiers & Qt::AltModifier)
        flags |= 0x80000;
    if (qtModifiers & Qt::MetaModifier) // Super
        flags |= 0x100000;
    return flags;
}

bool HotkeyRecorderModel::qtKeyPressed(int qtModifiers, quint32 keysym) {
    const std::optional<quint16> keyCode = virtualKeyForKeysym(keysym);
    if (!keyCode)
        return isRecording(); // swallowed while recording: no key of ours
    return keyDown(modifierFlags(qtModifiers), *keyCode);
}

void HotkeyRecorderModel::qtModifiersChanged(int qtModifiers) {
    flagsChanged(modifierFlags(qtModifiers));
}

} // namespace tavorin
