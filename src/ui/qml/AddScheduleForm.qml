import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// The form that makes a new schedule: a name, a layout, the daily window and the days.
ColumnLayout {
    id: formView
    required property ScheduleForm form
    spacing: 8

    function focusName() { nameField.forceActiveFocus() }

    Divider { Layout.fillWidth: true }
    PlainText {
        text: qsTr("New Schedule")
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.primary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    PlainTextField {
        id: nameField
        Layout.fillWidth: true
        font.pixelSize: 12
        maximumLength: 256
        placeholderText: qsTr("Name (e.g. Work Hours)")
        Accessible.name: qsTr("Name")
        Component.onCompleted: text = formView.form.name
        onTextChanged: formView.form.name = text
        onAccepted: if (addButton.enabled) addButton.clicked()
        Connections {
            target: formView.form
            function onNameChanged() {
                if (nameField.text !== formView.form.name)
                    nameField.text = formView.form.name
            }
        }
    }
    RowLayout {
        spacing: 8
        PlainText { text: qsTr("Layout:"); font.pixelSize: 12; color: Theme.primary; Accessible.ignored: true }
        PlainComboBox {
            Layout.fillWidth: true
            font.pixelSize: 12
            model: formView.form.layoutChoices
            currentIndex: formView.form.layoutIndex
            onActivated: (index) => formView.form.layoutIndex = index
            Accessible.name: qsTr("Layout")
            Accessible.description: displayText
        }
    }
    RowLayout {
        spacing: 6
        PlainText { text: qsTr("Time:"); font.pixelSize: 12; color: Theme.primary; Accessible.ignored: true }
        TimePicker {
            hour: formView.form.startHour
            minute: formView.form.startMinute
            hourName: qsTr("Start hour")
            minuteName: qsTr("Start minute")
            onHourChosen: (hour) => formView.form.startHour = hour
            onMinuteChosen: (minute) => formView.form.startMinute = minute
        }
        PlainText { text: "–"; font.pixelSize: 12; color: Theme.primary; Accessible.ignored: true }
        TimePicker {
            hour: formView.form.endHour
            minute: formView.form.endMinute
            hourName: qsTr("End hour")
            minuteName: qsTr("End minute")
            onHourChosen: (hour) => formView.form.endHour = hour
            onMinuteChosen: (minute) => formView.form.endMinute = minute
        }
    }
    Row {
        spacing: 4
        Repeater {
            model: [qsTr("M", "Monday"), qsTr("T", "Tuesday"), qsTr("W", "Wednesday"), qsTr("T", "Thursday"),
                    qsTr("F", "Friday"), qsTr("S", "Saturday"), qsTr("S", "Sunday")]
            delegate: AbstractButton {
                id: dayButton
                required property int index
                required property string modelData
                readonly property bool selected: formView.form.days[index] === true
                width: 26
                height: 26
                focusPolicy: Qt.StrongFocus
                // The button's own state is what screen readers are told; the form owns it. A check
                // box: Qt 6.4 reports a checkable button as one whatever its role, and later Qt
                // tells no checked state for the button role.
                checkable: true
                checked: selected
                Accessible.role: Accessible.CheckBox
                Accessible.name: formView.form.dayNames[index]
                Accessible.onPressAction: clicked()
                Accessible.onToggleAction: clicked()
                Keys.onSpacePressed: clicked()
                onClicked: formView.form.toggleDay(index)
                contentItem: Item {}
                Rectangle {
                    anchors.fill: parent
                    radius: 5
                    color: dayButton.selected ? Theme.accentFill : Theme.faded(Theme.secondary, 0.15)
                }
                PlainText {
                    anchors.centerIn: parent
                    text: dayButton.modelData
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: dayButton.selected ? Theme.onFill : Theme.secondary
                    Accessible.ignored: true
                }
                FocusRing { radius_: 5 }
            }
        }
    }
    Row {
        spacing: 10
        ActionButton { text: qsTr("Weekdays"); fontSize: 11; color: Theme.accentPurple; onClicked: formView.form.chooseWeekdays() }
        ActionButton { text: qsTr("Weekends"); fontSize: 11; color: Theme.accentPurple; onClicked: formView.form.chooseWeekends() }
        ActionButton { text: qsTr("Every day"); fontSize: 11; color: Theme.accentPurple; onClicked: formView.form.chooseEveryDay() }
    }
    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        ActionButton { text: qsTr("Cancel"); fontSize: 12; onClicked: formView.form.cancel() }
        ActionButton {
            id: addButton
            text: qsTr("Add")
            fontSize: 12
            bold: true
            color: Theme.accentPurple
            enabled: formView.form.canAdd
            onClicked: formView.form.add()
        }
    }
    Divider { Layout.fillWidth: true }
}
