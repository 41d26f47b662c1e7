import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// The expanded part of a layout card.
ColumnLayout {
    id: details
    required property var layoutCard
    readonly property var models: layoutCard.models
    spacing: 10

    Divider { Layout.fillWidth: true; Layout.leftMargin: 8; Layout.rightMargin: 8; strength: 0.3 }

    // Applications.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        spacing: 4
        RowLayout {
            spacing: 4
            ActionButton {
                symbol: details.layoutCard.showAppList ? "chevron.down" : "chevron.right"
                symbolSize: 9
                text: qsTr("Apps in this layout")
                onClicked: details.layoutCard.showAppList = !details.layoutCard.showAppList
            }
            PlainText {
                Layout.fillWidth: true
                opacity: details.layoutCard.showAppList ? 0 : 1
                text: details.layoutCard.appNames
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 10
                color: Theme.tertiary
            }
        }
        Column {
            visible: details.layoutCard.showAppList
            Layout.fillWidth: true
            spacing: 6
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Apps in this layout")
            Repeater {
                model: details.layoutCard.apps
                delegate: ColumnLayout {
                    id: appEntry
                    required property var modelData
                    width: parent ? parent.width : 0
                    spacing: 6
                    RowLayout {
                        readonly property var modelData: appEntry.modelData
                        Layout.fillWidth: true
                        spacing: 4
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.name
                        Symbol {
                            name: modelData.excluded ? "xmark.circle" : "checkmark.circle.fill"
                            size: 10
                            color: modelData.excluded ? Theme.secondary : Theme.accentGreen
                        }
                        PlainText {
                            Layout.fillWidth: true
                            text: modelData.isolatedName + " (" + modelData.count + ")"
                            font.pixelSize: 11
                            font.strikeout: modelData.excluded
                            color: modelData.excluded ? Theme.tertiary : Theme.secondary
                            elide: Text.ElideRight
                        }
                        ActionButton {
                            text: modelData.excluded ? qsTr("Include") : qsTr("Exclude")
                            accessibleName: (modelData.excluded ? qsTr("Include %1") : qsTr("Exclude %1")).arg(modelData.name)
                            fontSize: 10
                            color: modelData.excluded ? Theme.accentGreen : Theme.secondary
                            onClicked: details.models.actions.toggleExcluded(details.layoutCard.layoutId, modelData.bundleId)
                        }
                    }
                    // Each window of an application with several, excluded on its own.
                    Repeater {
                        model: appEntry.modelData.excluded ? [] : appEntry.modelData.windows
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            spacing: 4
                            Accessible.role: Accessible.ListItem
                            Accessible.name: modelData.title
                            Symbol {
                                name: modelData.excluded ? "xmark.circle" : "checkmark.circle.fill"
                                size: 9
                                color: modelData.excluded ? Theme.secondary : Theme.accentGreen
                            }
                            PlainText {
                                Layout.fillWidth: true
                                text: modelData.isolatedTitle
                                font.pixelSize: 10
                                font.strikeout: modelData.excluded
                                color: modelData.excluded ? Theme.tertiary : Theme.secondary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            ActionButton {
                                text: modelData.excluded ? qsTr("Include") : qsTr("Exclude")
                                accessibleName: (modelData.excluded ? qsTr("Include %1") : qsTr("Exclude %1")).arg(modelData.title)
                                fontSize: 10
                                color: modelData.excluded ? Theme.accentGreen : Theme.secondary
                                onClicked: details.models.actions.toggleExcludedWindow(details.layoutCard.layoutId, modelData.windowId)
                            }
                        }
                    }
                }
            }
        }
    }

    // Saved for.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        spacing: 4
        PlainText { text: qsTr("Saved for"); font.pixelSize: 11; color: Theme.secondary }
        RowLayout {
            spacing: 4
            Symbol {
                name: details.layoutCard.matchesDisplays ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                size: 11
                color: details.layoutCard.matchesDisplays ? Theme.accentGreen : Theme.orange
            }
            PlainText {
                Layout.fillWidth: true
                text: details.layoutCard.savedFor
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Theme.tertiary
                Accessible.role: Accessible.StaticText
                Accessible.name: (details.layoutCard.matchesDisplays ? qsTr("Saved for the displays connected now: %1") : qsTr("Saved for other displays: %1")).arg(text)
            }
        }
    }

    // Update, rename, duplicate.
    RowLayout {
        Layout.leftMargin: 12
        spacing: 12
        ActionButton { symbol: "arrow.triangle.2.circlepath"; text: qsTr("Update"); color: Theme.accentPurple; onClicked: details.models.actions.update(details.layoutCard.layoutId) }
        ActionButton { symbol: "pencil"; text: qsTr("Rename"); onClicked: details.layoutCard.startRenaming() }
        ActionButton { symbol: "square.on.square"; text: qsTr("Duplicate"); onClicked: details.models.actions.duplicate(details.layoutCard.layoutId) }
    }

    // Hotkey, display profile, remove.
    RowLayout {
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        spacing: 8
        ActionButton {
            symbol: "keyboard"
            text: details.layoutCard.hotkey.length > 0 ? details.layoutCard.hotkey : qsTr("Hotkey")
            accessibleName: details.layoutCard.hotkey.length > 0 ? qsTr("Hotkey %1").arg(details.layoutCard.hotkey) : qsTr("Hotkey")
            color: details.layoutCard.hotkey.length > 0 ? Theme.accentPurple : Theme.secondary
            onClicked: details.layoutCard.editingHotkey = true
        }
        ActionButton {
            Layout.maximumWidth: 110
            clip: true
            symbol: "display"
            text: details.layoutCard.profileName.length > 0 ? details.layoutCard.profileName : qsTr("Display Profile")
            color: details.layoutCard.profileName.length > 0 ? Theme.accentPurple : Theme.secondary
            onClicked: details.layoutCard.showProfilePicker = !details.layoutCard.showProfilePicker
        }
        Item { Layout.fillWidth: true }
        ActionButton {
            visible: !details.layoutCard.showDeleteConfirmation
            symbol: "trash"
            text: qsTr("Delete")
            color: Theme.faded(Theme.red, 0.8)
            onClicked: details.layoutCard.showDeleteConfirmation = true
        }
        Row {
            visible: details.layoutCard.showDeleteConfirmation
            spacing: 4
            PlainText { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Delete?"); font.pixelSize: 11; font.weight: Font.Medium; color: Theme.red }
            FilledButton {
                text: qsTr("Yes")
                accessibleName: qsTr("Yes, delete %1").arg(details.layoutCard.name)
                destructive: true
                horizontalPadding: 6; verticalPadding: 2
                onClicked: details.models.actions.remove(details.layoutCard.layoutId)
            }
            ActionButton { text: qsTr("No"); onClicked: details.layoutCard.showDeleteConfirmation = false }
        }
    }

    ProfilePicker {
        visible: details.layoutCard.showProfilePicker
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        layoutCard: details.layoutCard
    }

    // Hotkey recorder.
    ColumnLayout {
        visible: details.layoutCard.editingHotkey
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        spacing: 8
        Divider { Layout.fillWidth: true }
        PlainText { text: qsTr("Press a key combination"); font.pixelSize: 12; color: Theme.secondary }
        HotkeyRecorderField {
            id: recorderField
            Layout.fillWidth: true
            implicitHeight: 36
            currentHotkey: details.layoutCard.hotkey
            onRecorded: (flags, keyCode) => {
                const refusal = details.models.actions.recordHotkey(details.layoutCard.layoutId, flags, keyCode)
                if (refusal.length > 0)
                    recorderField.refuse(refusal)
                else
                    details.layoutCard.editingHotkey = false
            }
        }
        PlainText {
            visible: recorderField.refusal.length > 0
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: recorderField.refusal
            font.pixelSize: 11
            color: Theme.red
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Row {
            spacing: 8
            DialogButton {
                text: qsTr("Clear")
                enabled: details.layoutCard.hotkey.length > 0
                onClicked: { details.models.actions.clearHotkey(details.layoutCard.layoutId); details.layoutCard.editingHotkey = false }
            }
            DialogButton {
                text: qsTr("Cancel")
                onClicked: details.layoutCard.editingHotkey = false
            }
        }
    }

    Item { implicitHeight: 8 }
}
