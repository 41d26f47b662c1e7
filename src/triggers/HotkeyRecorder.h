// The state behind the hotkey recorder control: idle (shows the stored combination) or
// recording (shows what is held). The view feeds it clicks, focus loss and key events already
// translated to modifier flags and virtual key codes, and draws `text`.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tavorin {

class HotkeyRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool textIsPlaceholder READ textIsPlaceholder NOTIFY textChanged)
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)

public:
    using RecordedCallback = std::function<void(quint64 modifierFlags, quint16 keyCode)>;
    using Beep = std::function<void()>;

    // Key codes of the modifier keys themselves (command, shift, caps lock, option, control,
    // function and their right-hand twins): pressing them never ends recording.
    static bool isModifierKey(quint16 keyCode);

    // `beep` sounds when a combination cannot be taken (a key without any modifier, Shift
    // alone with a typing key); by default the system bell.
    explicit HotkeyRecorder(Beep beep = {}, QObject* parent = nullptr);

    // The host's update: the combination stored for the layout, shown while idle.
    void setCurrentHotkey(std::optional<QString> hotkey);
    const std::optional<QString>& currentHotkey() const { return currentHotkey_; }
    void setOnHotkeyRecorded(RecordedCallback callback) { onRecorded_ = std::move(callback); }

    bool isRecording() const { return isRecording_; }
    QString text() const { return text_; }
    bool textIsPlaceholder() const { return textIsPlaceholder_; }
    // Why the last combination pressed was not taken (empty when it was, or none was refused).
    QString refusal() const { return refusal_; }

    // A click on the control starts recording.
    Q_INVOKABLE void mouseDown();
    // The held modifiers changed (flags in the device-independent encoding).
    Q_INVOKABLE void flagsChanged(quint64 modifierFlags);
    // A key went down. Returns false when the event is not the recorder's (it is idle) and
    // should take its normal course.
    Q_INVOKABLE bool keyDown(quint64 modifierFlags, quint16 keyCode);
    // The control lost keyboard focus: recording ends without a combination.
    Q_INVOKABLE void focusLost();
    // The host could not take the combination just delivered (another program holds it):
    // says why, and recording goes on for another one.
    Q_INVOKABLE void refuse(const QString& reason);

Q_SIGNALS:
    void isRecordingChanged();
    void textChanged();
    void refusalChanged();
    // Emitted with the callback, for hosts in QML.
    void hotkeyRecorded(quint64 modifierFlags, quint16 keyCode);

private:
    void setRecording(bool recording);
    void setText(QString text, bool placeholder);
    void updateDisplay();
    void setRefusal(QString refusal);

    Beep beep_;
    RecordedCallback onRecorded_;
    std::optional<QString> currentHotkey_;
    bool isRecording_ = false;
    QString text_;
    bool textIsPlaceholder_ = true;
    QString refusal_;
};

// The desktop's bell (the X bell under X11); silent where no graphical session exists.
void systemBeep();

} // namespace tavorin
