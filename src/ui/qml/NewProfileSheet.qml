import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// Saves the connected displays as a profile, optionally with a layout to apply when they are
// recognised again.
Popup {
    id: sheet
    required property UiModels models
    property string selectedLayoutId: ""
    // Taken when the sheet opens; later display changes do not change it.
    property int displayCount: 0
    property string displayNames: ""

    width: 300
    height: 360 > parent.height ? parent.height - 4 : 360
    padding: 16
    modal: true
    focus: true
    // Escape reaches the sheet through its EscapeLayer, in turn with whatever else is open.
    closePolicy: Popup.NoAutoClose
    onAboutToShow: {
        models.displays.refresh()
        displayCount = models.displays.liveDisplayCount
        displayNames = models.displays.liveDisplayNames
        nameField.text = models.displays.suggestedProfileName
        selectedLayoutId = ""
        nameField.forceActiveFocus()
    }

    background: Rectangle { radius: 10; color: Theme.background; border.color: Theme.faded(Theme.primary, 0.2) }
    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Save Display Profile")
        EscapeLayer { active: sheet.visible; onCloseRequested: sheet.close() }
        RowLayout {
            PlainText { text: qsTr("Save Display Profile"); font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.primary }
            Item { Layout.fillWidth: true }
            ActionButton { symbol: "xmark.circle.fill"; symbolSize: 14; accessibleName: qsTr("Close"); onClicked: sheet.close() }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: displaysRow.implicitHeight + 20
            radius: 8
            color: Theme.faded(Theme.darkPurple, 0.3)
            RowLayout {
                id: displaysRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10
                Symbol { name: sheet.displayCount === 1 ? "laptopcomputer" : "display.2"; size: 20; color: Theme.accentPurple }
                Column {
                    Layout.fillWidth: true
                    PlainText { text: Counts.displays(sheet.displayCount); font.pixelSize: 12; font.weight: Font.Medium; color: Theme.primary }
                    PlainText { width: parent.width; elide: Text.ElideRight; text: sheet.displayNames; font.pixelSize: 10; color: Theme.secondary }
                }
            }
        }
        ColumnLayout {
            spacing: 4
            PlainText { text: qsTr("Profile Name"); font.pixelSize: 11; color: Theme.secondary }
            PlainTextField {
                id: nameField
                Layout.fillWidth: true
                maximumLength: sheet.models.maxNameLength
                placeholderText: qsTr("e.g., Desk Setup, Laptop Only")
                Accessible.name: qsTr("Profile Name")
            }
        }
        PlainText { text: qsTr("Auto-Apply Layout (optional)"); font.pixelSize: 11; color: Theme.secondary }
        ListView {
            id: layoutChoices
            visible: count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.models.layouts
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Auto-Apply Layout (optional)")
            delegate: AbstractButton {
                required property string layoutId
                required property string name
                required property string layoutIcon
                readonly property bool selected: sheet.selectedLayoutId === layoutId
                width: ListView.view.width
                implicitHeight: rowContent.implicitHeight + 6
                Accessible.role: Accessible.RadioButton
                Accessible.name: name
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: clicked()
                onClicked: sheet.selectedLayoutId = selected ? "" : layoutId
                contentItem: Item {}
                RowLayout {
                    id: rowContent
                    anchors.fill: parent
                    anchors.topMargin: 3
                    anchors.bottomMargin: 3
                    Item { width: 16; height: 12; Symbol { anchors.centerIn: parent; name: layoutIcon; size: 12; color: selected ? Theme.accentPurple : Theme.secondary } }
                    PlainText { Layout.fillWidth: true; text: name; elide: Text.ElideRight; font.pixelSize: 11; color: Theme.primary }
                    Symbol { name: selected ? "checkmark.circle.fill" : "circle"; size: 12; color: selected ? Theme.accentPurple : Theme.tertiary }
                }
                FocusRing { radius_: 4; anchors.margins: 0 }
            }
            readonly property KeepFocusInView focusKeeper: KeepFocusInView { flickable: layoutChoices }
        }
        PlainText {
            visible: sheet.models.layouts.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            wrapMode: Text.WordWrap
            text: qsTr("No saved layouts yet — you can set one later in Settings")
            font.pixelSize: 10
            color: Theme.tertiary
        }
        RowLayout {
            Item { Layout.fillWidth: true }
            DialogButton { text: qsTr("Cancel"); onClicked: sheet.close() }
            DialogButton {
                text: qsTr("Save Profile")
                highlighted: true
                enabled: nameField.text.length > 0
                onClicked: {
                    sheet.models.displays.createProfile(nameField.text, sheet.selectedLayoutId)
                    sheet.close()
                }
            }
        }
    }
}
