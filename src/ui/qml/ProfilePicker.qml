import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// Chooses the display profiles that apply a layout when their displays are recognised.
ColumnLayout {
    id: picker
    required property var layoutCard
    readonly property var displays: layoutCard.models.displays
    spacing: 8

    Divider { Layout.fillWidth: true }
    PlainText { text: qsTr("Set as Profile Default"); font.pixelSize: 12; font.weight: Font.Medium; color: Theme.primary }
    PlainText {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Auto-apply this layout when a display profile is detected")
        font.pixelSize: 11
        color: Theme.secondary
    }
    PlainText {
        visible: !picker.displays.autoApplyEnabled
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Applying layouts when displays change is off. Turn it on in Settings.")
        font.pixelSize: 11
        color: Theme.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    AbstractButton {
        visible: picker.displays.profiles.length === 0
        Layout.fillWidth: true
        implicitHeight: setupRow.implicitHeight + 8
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Save Current Display Setup")
        Accessible.onPressAction: clicked()
        onClicked: {
            picker.displays.saveDisplaySetupFor(picker.layoutCard.layoutId)
            picker.layoutCard.showProfilePicker = false
        }
        contentItem: Item {}
        FocusRing { radius_: 4 }
        RowLayout {
            id: setupRow
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            Item { width: 18; height: 14; Symbol { anchors.centerIn: parent; name: "plus.circle.fill"; size: 14; color: Theme.accentPurple } }
            Column {
                Layout.fillWidth: true
                PlainText { text: qsTr("Save Current Display Setup"); font.pixelSize: 12; font.weight: Font.Medium; color: Theme.primary }
                PlainText {
                    width: parent.width
                    elide: Text.ElideRight
                    text: Counts.displays(picker.displays.liveDisplayCount) + " • " + picker.displays.liveDisplayNames
                    font.pixelSize: 10
                    color: Theme.tertiary
                }
            }
        }
    }
    Repeater {
        model: picker.displays.profiles
        delegate: Item {
            id: row
            required property var modelData
            readonly property bool renaming: picker.layoutCard.renamingProfileId === modelData.id
            Layout.fillWidth: true
            implicitHeight: Math.max(rowContent.implicitHeight, renameRow.implicitHeight) + 8
            Accessible.role: Accessible.Button
            Accessible.name: modelData.name
            Accessible.checkable: true
            Accessible.checked: modelData.defaultLayoutId === picker.layoutCard.layoutId
            Accessible.onPressAction: choose()
            activeFocusOnTab: !renaming
            // Space or Return on the row itself; Return in the rename field inside is not a choice.
            Keys.onPressed: (event) => {
                if (!row.activeFocus || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter))
                    return
                row.choose()
                event.accepted = true
            }
            EscapeLayer { active: row.renaming; onCloseRequested: picker.layoutCard.renamingProfileId = "" }
            FocusRing { radius_: 4 }
            function choose() {
                picker.displays.toggleDefaultLayout(modelData.id, picker.layoutCard.layoutId)
                picker.layoutCard.showProfilePicker = false
            }
            function submitRename() {
                picker.displays.renameProfile(modelData.id, renameField.text)
                picker.layoutCard.renamingProfileId = ""
            }
            TapHandler { enabled: !row.renaming; acceptedButtons: Qt.LeftButton; onTapped: row.choose() }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: rowMenu.popup()
            }
            ContextMenu {
                id: rowMenu
                ContextMenuItem {
                    text: qsTr("Rename")
                    onTriggered: {
                        renameField.text = row.modelData.name
                        picker.layoutCard.renamingProfileId = row.modelData.id
                        renameField.forceActiveFocus()
                    }
                }
            }
            RowLayout {
                id: rowContent
                visible: !row.renaming
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                Item { width: 18; height: 14; Symbol { anchors.centerIn: parent; name: row.modelData.singleDisplay ? "laptopcomputer" : "display.2"; size: 14; color: Theme.secondary } }
                Column {
                    Layout.fillWidth: true
                    PlainText { text: row.modelData.name; font.pixelSize: 12; font.weight: Font.Medium; color: Theme.primary }
                    PlainText { width: parent.width; elide: Text.ElideRight; text: row.modelData.summary; font.pixelSize: 10; color: Theme.tertiary }
                }
                Symbol {
                    visible: row.modelData.defaultLayoutId === picker.layoutCard.layoutId
                    name: "checkmark"; size: 12; color: Theme.accentPurple
                }
            }
            RowLayout {
                id: renameRow
                visible: row.renaming
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                Item { width: 18; height: 14; Symbol { anchors.centerIn: parent; name: row.modelData.singleDisplay ? "laptopcomputer" : "display.2"; size: 14; color: Theme.secondary } }
                PlainTextField {
                    id: renameField
                    Layout.fillWidth: true
                    maximumLength: picker.layoutCard.models.maxNameLength
                    font.pixelSize: 12
                    placeholderText: qsTr("Profile name")
                    Accessible.name: qsTr("Profile name")
                    onAccepted: row.submitRename()
                }
                ActionButton { symbol: "checkmark.circle.fill"; symbolSize: 14; color: Theme.accentPurple; accessibleName: qsTr("Save profile name"); onClicked: row.submitRename() }
            }
        }
    }
    ActionButton {
        text: qsTr("Done")
        onClicked: {
            picker.layoutCard.renamingProfileId = ""
            picker.layoutCard.showProfilePicker = false
        }
    }
}
