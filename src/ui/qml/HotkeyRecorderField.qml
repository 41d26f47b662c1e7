import QtQuick
import Tavorin.Ui

// Records a key combination: click, then press the combination. While idle it shows the
// stored combination.
Rectangle {
    id: field
    property alias currentHotkey: recorder.currentHotkey
    // Why the last combination pressed was not taken (Shift alone, for example), or empty.
    readonly property alias refusal: recorder.refusal
    signal recorded(var flags, int keyCode)

    radius: 6
    color: Theme.field
    border.width: 1
    border.color: recorder.isRecording ? Theme.accent : Theme.controlBorder
    Accessible.role: Accessible.Button
    Accessible.name: recorder.isRecording ? qsTr("Recording: %1").arg(recorder.text) : qsTr("Record a key combination, now %1").arg(recorder.text)
    Accessible.onPressAction: start()

    // The combination just recorded was not taken: show why and record again.
    function refuse(reason) {
        recorder.refuse(reason)
    }

    function start() {
        capture.forceActiveFocus()
        recorder.mouseDown()
    }

    HotkeyRecorderModel {
        id: recorder
        onHotkeyRecorded: (flags, keyCode) => field.recorded(flags, keyCode)
    }
    PlainText {
        anchors.centerIn: parent
        text: recorder.text
        font.pixelSize: 12
        color: recorder.textIsPlaceholder ? Theme.tertiary : Theme.primary
    }
    TapHandler { onTapped: field.start() }
    HotkeyCaptureArea {
        id: capture
        anchors.fill: parent
        recorder: recorder
        onStartRequested: field.start()
    }
    FocusRing { target: capture }
}
