/*
 * Drives the recorder's state from the view's events: a click starts recording, modifier changes
 * rewrite the text while recording, and a key press either refuses the combination with a beep
 * while recording goes on, or ends recording and hands the combination on through the callback and
 * then the hotkeyRecorded signal. Changes go through setRecording, setText and setRefusal, which
 * emit only when the value really changes, so a view sees one notification per visible change.
 */
#include "triggers/HotkeyRecorder.h"

#include "platform/GuiServices.h"
#include "triggers/KeyCombination.h"

namespace tavorin {

bool HotkeyRecorder::isModifierKey(quint16 keyCode) {
    return keyCode >= 54 && keyCode <= 63;
}

HotkeyRecorder::HotkeyRecorder(Beep beep, QObject* parent)
    : QObject(parent), beep_(beep ? std::move(beep) : Beep(systemBeep)) {
    // Idle with no stored combination, this sets the "Click to record" placeholder.
    updateDisplay();
}

void HotkeyRecorder::setCurrentHotkey(std::optional<QString> hotkey) {
    currentHotkey_ = std::move(hotkey);
    updateDisplay();
}

void HotkeyRecorder::mouseDown() {
    // A refusal left from an earlier attempt is cleared before the new recording starts.
    setRefusal({});
    setRecording(true);
    updateDisplay();
}

void HotkeyRecorder::flagsChanged(quint64 modifierFlags) {
    if (!isRecording_)
        return;
    // Caps Lock and Function are masked off, so holding only Caps Lock shows the placeholder
    // again.
    const quint64 held = modifierFlags & modifierFlag::recordable;
    if (held != 0)
        setText(modifierSymbols(held) + QStringLiteral("..."), false);
    else
        setText(QStringLiteral("Press keys..."), true);
}

bool HotkeyRecorder::keyDown(quint64 modifierFlags, quint16 keyCode) {
    if (!isRecording_)
        return false;
    // A modifier key alone is consumed (true) but leaves recording on; flagsChanged shows what is
    // held.
    if (isModifierKey(keyCode))
        return true;
    const quint64 modifiers = modifierFlags & modifierFlag::recordable;
    if (const auto problem = combinationProblem(modifiers, keyCode)) {
        // Recording goes on: the user may still press an acceptable combination.
        setRefusal(*problem);
        beep_();
        return true;
    }
    setRefusal({});
    // The text stays as it is until the host hands back the stored combination.
    setRecording(false);
    // The callback runs before the signal, and both get the masked modifiers.
    if (onRecorded_)
        onRecorded_(modifiers, keyCode);
    Q_EMIT hotkeyRecorded(modifiers, keyCode);
    return true;
}

void HotkeyRecorder::focusLost() {
    setRecording(false);
    updateDisplay();
}

void HotkeyRecorder::setRefusal(QString refusal) {
    if (refusal_ == refusal)
        return;
    refusal_ = std::move(refusal);
    Q_EMIT refusalChanged();
}

void HotkeyRecorder::setRecording(bool recording) {
    if (isRecording_ == recording)
        return;
    isRecording_ = recording;
    Q_EMIT isRecordingChanged();
}

void HotkeyRecorder::setText(QString text, bool placeholder) {
    if (text_ == text && textIsPlaceholder_ == placeholder)
        return;
    text_ = std::move(text);
    textIsPlaceholder_ = placeholder;
    Q_EMIT textChanged();
}

void HotkeyRecorder::updateDisplay() {
    if (isRecording_)
        setText(QStringLiteral("Press keys..."), true);
    else if (currentHotkey_)
        setText(*currentHotkey_, false);
    else
        setText(QStringLiteral("Click to record"), true);
}

void systemBeep() {
    // On the xcb platform this rings the X bell; a process without widgets has no bell.
    if (const GuiServices& gui = guiServices(); gui.beep)
        gui.beep();
}

} // namespace tavorin
