import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// The main page: status, banners, the saved layouts, save / export / import and the footer.
Item {
    id: page
    required property UiModels models
    readonly property bool granted: models.menu.accessibilityGranted
    signal saveLayoutRequested()
    signal saveProfileRequested()
    signal pageRequested(string page)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: product name and status.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 9
            Layout.bottomMargin: 7
            PlainText {
                text: "Tavorin"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            // Ready, limited (no hotkeys) or not available: never a card's "Active".
            Rectangle {
                width: 6; height: 6; radius: 3
                color: [Theme.accentGreen, Theme.orange, Theme.red][page.models.menu.readiness]
            }
            PlainText {
                id: statusText
                text: page.models.menu.readinessWord
                font.pixelSize: 11
                font.weight: Font.Medium
                color: page.models.menu.readiness === 0 ? Theme.secondary : Theme.faded(Theme.red, 0.8)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // What the desktop in use lacks, and the help that fits.
        AbstractButton {
            id: accessBanner
            readonly property string title: qsTr("%1: %2").arg(page.models.menu.desktopName).arg(page.models.menu.readinessWord)
            visible: page.models.menu.readiness !== 0
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 6
            implicitHeight: Math.max(40, contentItem.implicitHeight + 12)
            Accessible.role: Accessible.Button
            Accessible.name: title
            Accessible.description: page.models.menu.accessHelp
            Accessible.onPressAction: clicked()
            Keys.onSpacePressed: clicked()
            focusPolicy: Qt.StrongFocus
            onClicked: page.models.menu.openAccessibilitySettings()
            background: Rectangle { radius: 8; color: Theme.faded(Theme.red, 0.12) }
            contentItem: RowLayout {
                spacing: 8
                Symbol { Layout.leftMargin: 10; name: "hand.raised.fill"; size: 16; color: Theme.red }
                Column {
                    Layout.fillWidth: true
                    PlainText { text: accessBanner.title; font.pixelSize: 12; font.weight: Font.DemiBold; color: Theme.primary }
                    PlainText { width: parent.width; text: page.models.menu.accessHelp; wrapMode: Text.WordWrap; font.pixelSize: 10; color: Theme.secondary }
                }
                Symbol { Layout.rightMargin: 10; name: "chevron.right"; size: 10; color: Theme.tertiary }
            }
            FocusRing { radius_: 8 }
        }

        // The desktop set-up's notice, in the run that tells it.
        PlainText {
            visible: text.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.bottomMargin: 6
            text: page.models.menu.setupNotice
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            color: Theme.primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // New display configuration banner.
        Rectangle {
            id: configBanner
            visible: page.models.displays.hasPendingConfiguration && page.granted
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 6
            implicitHeight: bannerColumn.implicitHeight + 16
            radius: 8
            color: Theme.accentFill
            Accessible.role: Accessible.Grouping
            Accessible.name: qsTr("New Display Configuration")
            ColumnLayout {
                id: bannerColumn
                anchors.fill: parent
                anchors.margins: 8
                spacing: 6
                RowLayout {
                    spacing: 8
                    Symbol { name: "display.trianglebadge.exclamationmark"; size: 16; color: "white" }
                    Column {
                        Layout.fillWidth: true
                        PlainText { text: qsTr("New Display Configuration"); font.pixelSize: 12; font.weight: Font.DemiBold; color: "white" }
                        PlainText {
                            width: parent.width
                            text: page.models.displays.pendingDescription
                            elide: Text.ElideRight
                            font.pixelSize: 10
                            color: Theme.faded("white", 0.7)
                        }
                    }
                }
                RowLayout {
                    spacing: 8
                    ActionButton {
                        text: qsTr("Save as Profile")
                        color: Theme.onFill
                        fill: Theme.fillState(Theme.accentFillDeep, hovered, down)
                        horizontalPadding: 8
                        verticalPadding: 2
                        onClicked: page.saveProfileRequested()
                    }
                    ActionButton {
                        text: qsTr("Dismiss")
                        color: Theme.onFill
                        onClicked: page.models.displays.dismissPendingConfiguration()
                    }
                }
            }
        }

        Divider { Layout.fillWidth: true }

        // Saved layouts.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 7
            Layout.bottomMargin: 4
            PlainText {
                text: qsTr("Saved Layouts").toUpperCase()
                font.pixelSize: 11
                font.weight: Font.Medium
                font.letterSpacing: 0.5
                color: Theme.secondary
            }
            Item { Layout.fillWidth: true }
            PlainText {
                text: page.models.layouts.count
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.tertiary
                Accessible.name: Counts.layouts(page.models.layouts.count)
            }
        }
        ListView {
            id: list
            objectName: "layoutList"
            visible: count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumHeight: 280
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            clip: true
            spacing: 4
            model: page.models.layouts
            boundsBehavior: Flickable.StopAtBounds
            // No current card: the list would hand the current one the focus whenever cards
            // move, taking it from the card just moved with Alt+Up or Alt+Down.
            currentIndex: -1
            // Cards past the edge are made ahead, a few per frame, so scrolling never waits
            // for a row to be built.
            cacheBuffer: 320
            // Shown only when there is something to scroll: Fusion draws its track whenever the
            // bar is not off, even with every card in sight.
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Saved Layouts")
            moveDisplaced: Transition { NumberAnimation { properties: "y"; duration: 200; easing.type: Easing.InOutQuad } }
            delegate: LayoutCard {
                width: ListView.view.width - 10
                models: page.models
            }
            readonly property KeepFocusInView focusKeeper: KeepFocusInView { flickable: list }
        }
        Column {
            visible: list.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            topPadding: 16
            bottomPadding: 16
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("No saved layouts")
            Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: "rectangle.3.group"; size: 28; color: Theme.secondary }
            PlainText { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("No saved layouts"); font.pixelSize: 12; color: Theme.secondary }
            PlainText { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Arrange your windows, then save"); font.pixelSize: 10; color: Theme.tertiary }
        }

        Divider { Layout.fillWidth: true }

        // Save, export, import.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 6
            FilledButton {
                objectName: "saveCurrentLayout"
                Layout.fillWidth: true
                symbol: "plus"
                text: qsTr("Save Current Layout")
                fontSize: 12
                verticalPadding: 5
                enabled: page.granted
                onClicked: page.saveLayoutRequested()
            }
            ActionButton {
                symbol: "arrow.up.doc"
                text: qsTr("Export")
                tooltip: qsTr("Export layouts to file")
                enabled: page.models.layouts.count > 0
                fill: Theme.faded(Theme.primary, 0.06)
                horizontalPadding: 7
                verticalPadding: 5
                onClicked: page.models.menu.exportLayouts()
            }
            ActionButton {
                symbol: "arrow.down.doc"
                text: qsTr("Import")
                tooltip: qsTr("Import layouts from file")
                fill: Theme.faded(Theme.primary, 0.06)
                horizontalPadding: 7
                verticalPadding: 5
                onClicked: page.models.menu.importLayouts()
            }
        }

        Divider { Layout.fillWidth: true }

        // Footer.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 5
            Layout.bottomMargin: 6
            spacing: 10
            ActionButton {
                symbol: "gear"
                text: qsTr("Settings")
                fontSize: 12
                onClicked: page.pageRequested("settings")
            }
            ActionButton {
                symbol: "clock"
                text: qsTr("Schedule")
                fontSize: 12
                color: page.models.menu.schedulesEnabled ? Theme.accentPurple : Theme.secondary
                onClicked: page.pageRequested("schedule")
            }
            Item {
                id: indicator
                Layout.fillWidth: true
                implicitHeight: 18
                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    width: Math.min(implicitWidth, indicator.width)
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.models.displays.hasCurrentProfile
                        name: "display"; size: 10; color: Theme.secondary
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, indicator.width - 14)
                        elide: Text.ElideRight
                        text: page.models.displays.hasCurrentProfile ? page.models.displays.currentProfileName
                                                                     : page.models.displays.liveDescription
                        font.pixelSize: 11
                        color: Theme.secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    enabled: page.models.displays.hasCurrentProfile
                    onClicked: {
                        profileMenu.active = true
                        profileMenu.item.popup()
                    }
                }
                Loader {
                    id: profileMenu
                    active: false
                    sourceComponent: ContextMenu {
                        ContextMenuItem {
                            text: qsTr("Rename Profile")
                            icon.source: "image://symbol/pencil/" + String(Theme.primary)
                            onTriggered: renamePopover.openWith(page.models.displays.currentProfileName)
                        }
                    }
                }
                // A keyboard and screen-reader route to the same action.
                activeFocusOnTab: page.models.displays.hasCurrentProfile
                Keys.onSpacePressed: renamePopover.openWith(page.models.displays.currentProfileName)
                // Without a profile it only tells what is connected, and says so.
                Accessible.role: page.models.displays.hasCurrentProfile ? Accessible.Button : Accessible.StaticText
                Accessible.name: page.models.displays.hasCurrentProfile ? qsTr("Rename Profile") : (page.models.displays.liveDescription || qsTr("Displays"))
                Accessible.onPressAction: if (page.models.displays.hasCurrentProfile) renamePopover.openWith(page.models.displays.currentProfileName)
                FocusRing {}
            }
            ActionButton {
                symbol: "power"
                text: qsTr("Quit")
                fontSize: 12
                onClicked: page.models.menu.quit()
            }
        }
    }

    // The rename popover is made the first time it opens.
    QtObject {
        id: renamePopover
        property var instance: null
        function openWith(name) {
            if (!instance)
                instance = renamePopoverComponent.createObject(page)
            instance.openWith(name)
        }
    }
    Component {
        id: renamePopoverComponent
        Popup {
            id: renamePopover
            x: (page.width - width) / 2
            y: page.height - height - 36
            padding: 12
            modal: true
            focus: true
            closePolicy: Popup.CloseOnPressOutside
            function openWith(name) { field.text = name; open(); field.forceActiveFocus() }
            function save() {
                if (field.text.length === 0)
                    return
                page.models.displays.renameCurrentProfile(field.text)
                close()
            }
            contentItem: Column {
                spacing: 8
                EscapeLayer { active: renamePopover.visible; onCloseRequested: renamePopover.close() }
                PlainText { text: qsTr("Rename Profile"); font.pixelSize: 12; font.weight: Font.DemiBold; color: Theme.primary }
                PlainTextField {
                    id: field
                    width: 180
                    maximumLength: page.models.maxNameLength
                    placeholderText: qsTr("Profile name")
                    Accessible.name: qsTr("Profile name")
                    onAccepted: renamePopover.save()
                }
                Row {
                    spacing: 8
                    DialogButton { text: qsTr("Cancel"); onClicked: renamePopover.close() }
                    DialogButton {
                        text: qsTr("Save")
                        highlighted: true
                        enabled: field.text.length > 0
                        onClicked: renamePopover.save()
                    }
                }
            }
        }
    }
}
