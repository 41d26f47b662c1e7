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
    // What screen readers call each icon.
    readonly property var iconTitles: ({
        "rectangle.3.group": qsTr("Windows"), "curlybraces": qsTr("Code"), "paintpalette.fill": qsTr("Palette"),
        "pencil.line": qsTr("Pencil"), "video.fill": qsTr("Video camera"), "tv.fill": qsTr("Television"),
        "message.fill": qsTr("Message"), "gamecontroller.fill": qsTr("Game controller"), "headphones": qsTr("Headphones"),
        "at": qsTr("At sign")
    })

    width: 300
    height: 300
    padding: 16
    modal: true
    focus: true
    // Escape reaches the sheet through its EscapeLayer, in turn with whatever else is open.
    closePolicy: Popup.NoAutoClose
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
    function save() {
        if (saveButton.enabled)
            saveButton.clicked()
    }

    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Save Current Layout")
        EscapeLayer { active: sheet.visible; onCloseRequested: sheet.close() }
        // Return saves from wherever the focus is; on a button that does something else (Close,
        // Cancel) Return does that instead.
        Keys.onPressed: (event) => {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            const focused = sheet.contentItem.Window.activeFocusItem
            if (focused === nameField)
                return // its own accepted signal saves
            if (focused === closeButton || focused === cancelButton)
                focused.clicked()
            else
                sheet.save()
            event.accepted = true
        }
        RowLayout {
            PlainText { text: qsTr("Save Current Layout"); font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.primary }
            Item { Layout.fillWidth: true }
            ActionButton { id: closeButton; symbol: "xmark.circle.fill"; symbolSize: 14; accessibleName: qsTr("Close"); onClicked: sheet.close() }
        }
        ColumnLayout {
            spacing: 4
            PlainText { text: qsTr("Layout Name"); font.pixelSize: 11; color: Theme.secondary }
            PlainTextField {
                id: nameField
                objectName: "layoutNameField"
                maximumLength: sheet.models.maxNameLength
                Layout.fillWidth: true
                placeholderText: qsTr("e.g., Coding, Design, Meetings")
                Accessible.name: qsTr("Layout Name")
                onAccepted: sheet.save()
            }
        }
        ColumnLayout {
            spacing: 4
            PlainText { text: qsTr("Icon"); font.pixelSize: 11; color: Theme.secondary }
            GridLayout {
                id: iconGrid
                columns: 5
                columnSpacing: 8
                rowSpacing: 8
                // One Tab stop: only the chosen icon is in the Tab order, and the arrow keys
                // choose another, as in a group of radio buttons.
                function step(from, by) {
                    const next = from + by
                    if (next < 0 || next >= sheet.iconOptions.length)
                        return
                    // The focus first: the cell that holds it leaves the Tab order when unchosen.
                    iconCells.itemAt(next).forceActiveFocus(Qt.TabFocusReason)
                    sheet.selectedIcon = sheet.iconOptions[next]
                }
                Repeater {
                    id: iconCells
                    model: sheet.iconOptions
                    delegate: AbstractButton {
                        required property string modelData
                        required property int index
                        readonly property bool selected: sheet.selectedIcon === modelData
                        implicitWidth: 36
                        implicitHeight: 36
                        focusPolicy: selected ? Qt.StrongFocus : Qt.ClickFocus
                        Keys.onLeftPressed: iconGrid.step(index, -1)
                        Keys.onRightPressed: iconGrid.step(index, 1)
                        Keys.onUpPressed: iconGrid.step(index, -iconGrid.columns)
                        Keys.onDownPressed: iconGrid.step(index, iconGrid.columns)
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: sheet.iconTitles[modelData] || modelData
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
                        }
                        Symbol { anchors.centerIn: parent; name: parent.modelData; size: 16; color: parent.selected ? Theme.accentPurple : Theme.secondary }
                        FocusRing {}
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
            DialogButton { id: cancelButton; text: qsTr("Cancel"); onClicked: sheet.close() }
            DialogButton {
                id: saveButton
                objectName: "saveLayoutButton"
                text: sheet.models.actions.capturing ? "…" : qsTr("Save Layout")
                Accessible.name: qsTr("Save Layout")
                highlighted: true
                enabled: nameField.text.length > 0 && !sheet.models.actions.capturing
                onClicked: sheet.models.actions.saveNewLayout(nameField.text, sheet.selectedIcon)
                BusyIndicator { anchors.centerIn: parent; visible: sheet.models.actions.capturing; running: visible; width: 18; height: 18 }
            }
        }
    }
}
