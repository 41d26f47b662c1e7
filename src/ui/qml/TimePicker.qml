import QtQuick
import QtQuick.Controls.Fusion

// An hour (00 to 23) and a minute (00, 05, ... 55) chooser. It shows the values it is given and
// reports choices; the owner stores them.
Row {
    id: picker
    property int hour
    property int minute
    property string hourName
    property string minuteName
    signal hourChosen(int hour)
    signal minuteChosen(int minute)
    spacing: 2

    function twoDigits(value) { return String(value).padStart(2, "0") }

    component Choice: PlainComboBox {
        id: box
        property string accessibleName
        signal chosen(int index)
        width: 50
        font.pixelSize: 12
        onActivated: (index) => chosen(index)
        // Screen readers step through the values; a ComboBox offers no such action itself.
        function step(by) {
            const next = currentIndex + by
            if (next >= 0 && next < count)
                chosen(next)
        }
        Accessible.name: accessibleName
        Accessible.description: displayText
        Accessible.onIncreaseAction: step(1)
        Accessible.onDecreaseAction: step(-1)
    }

    Choice {
        model: Array.from({ length: 24 }, (_, hour) => picker.twoDigits(hour))
        currentIndex: picker.hour
        accessibleName: picker.hourName
        onChosen: (index) => picker.hourChosen(index)
    }
    PlainText {
        anchors.verticalCenter: parent.verticalCenter
        text: ":"
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Theme.primary
        Accessible.ignored: true
    }
    Choice {
        model: Array.from({ length: 12 }, (_, step) => picker.twoDigits(step * 5))
        currentIndex: Math.floor(picker.minute / 5)
        accessibleName: picker.minuteName
        onChosen: (index) => picker.minuteChosen(index * 5)
    }
}
