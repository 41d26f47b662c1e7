import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// Names the current window arrangement, picks its icon, and saves it as a new layout.
Popup {
    id: sheet
    required property UiModels models
    readonly property var iconOptions: ["rectangle.3.group", "curlybraces", "paintpalette.fill", "pencil.line", "video.fill",
                                        "tv.fill", "message.fill", "gamecontroller.fill", "headphones", "at"]
    property string selectedIcon: "rectangle.3.group"

    width: 300
    height: 300
    padding: 16
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: {
        nameField.text = ""
        selectedIcon = "rectangle.3.group"
        models.actions.resetCapture()
        models.displays.refresh()
        nameField.forceActiveFocus()
    }
    Connections {
        target: sheet.models.actions
        function onNewLayoutSaved() { sheet.close() }
    }

    background: Rectangle { radius: 10; color: Theme.background; border.color: Theme.faded(Theme.primary, 0.2) }
    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Save Current Layout")
        RowLayout {
            PlainText { text: qsTr("Save Current Layout"); font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.primary }
            Item { Layout.fillWidth: true }
            ActionButton { symbol: "xmark.circle.fill"; symbolSize: 14; accessibleName: qsTr("Close"); onClicked: sheet.close() }
        }
        ColumnLayout {
            spacing: 4
            PlainText { text: qsTr("Layout Name"); font.pixelSize: 11; color: Theme.secondary }
            TextField {
                id: nameField
                objectName: "layoutNameField"
                maximumLength: sheet.models.maxNameLength
                Layout.fillWidth: true
                placeholderText: qsTr("e.g., Coding, Design, Meetings")
                Accessible.name: qsTr("Layout Name")
                onAccepted: if (saveButton.enabled) saveButton.clicked()
            }
        }
        ColumnLayout {
            spacing: 4
            PlainText { text: qsTr("Icon"); font.pixelSize: 11; color: Theme.secondary }
            GridLayout {
                columns: 5
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: sheet.iconOptions
                    delegate: AbstractButton {
                        required property string modelData
                        readonly property bool selected: sheet.selectedIcon === modelData
                        implicitWidth: 36
                        implicitHeight: 36
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData
                        Accessible.checkable: true
                        Accessible.checked: selected
                        Accessible.onPressAction: clicked()
                        Keys.onSpacePressed: clicked()
                        onClicked: sheet.selectedIcon = modelData
                        contentItem: Item {}
                        Rectangle {
                            anchors.fill: parent
                            radius: 6
                            color: parent.selected ? Theme.darkPurple : Theme.faded(Theme.secondary, 0.1)
                            border.width: parent.visualFocus ? 1 : 0
                            border.color: Theme.accentPurple
                        }
                        Symbol { anchors.centerIn: parent; name: parent.modelData; size: 16; color: parent.selected ? Theme.accentPurple : Theme.secondary }
                    }
                }
            }
        }
        PlainText {
            visible: sheet.models.actions.captureError.length > 0
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: sheet.models.actions.captureError
            font.pixelSize: 11
            color: Theme.red
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        RowLayout {
            spacing: 6
            Symbol { name: "info.circle"; size: 11; color: Theme.secondary }
            PlainText {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("This will save positions of all open windows across %1.").arg(Counts.displays(sheet.models.displays.liveDisplayCount))
                font.pixelSize: 11
                color: Theme.secondary
            }
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Item { Layout.fillWidth: true }
            DialogButton { text: qsTr("Cancel"); onClicked: sheet.close() }
            DialogButton {
                id: saveButton
                objectName: "saveLayoutButton"
                text: sheet.models.actions.capturing ? "…" : qsTr("Save Layout")
                Accessible.name: qsTr("Save Layout")
                highlighted: true
                palette.highlight: Theme.accentPurple
                enabled: nameField.text.length > 0 && !sheet.models.actions.capturing
                onClicked: sheet.models.actions.saveNewLayout(nameField.text, sheet.selectedIcon)
                BusyIndicator { anchors.centerIn: parent; visible: sheet.models.actions.capturing; running: visible; width: 18; height: 18 }
            }
        }
    }
}
