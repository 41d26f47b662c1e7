import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// The quick switcher's panel: a search field, the matching layouts and the keys to use.
// Typing filters at once; Up and Down move the highlight, Return applies the highlighted
// layout, Escape closes.
Rectangle {
    id: view
    required property QuickSwitcherViewState switcher
    required property UiModels models

    width: 340
    height: 420
    color: Theme.background
    border.color: Theme.faded(Theme.primary, 0.2)
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Quick Switcher")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10
            Symbol { name: "magnifyingglass"; size: 15; color: Theme.secondary }
            PlainTextField {
                id: searchField
                Layout.fillWidth: true
                focus: true
                placeholderText: qsTr("Search layouts...")
                font.pixelSize: 15
                framed: false
                text: view.switcher.searchText
                onTextEdited: view.switcher.searchText = text
                Accessible.name: qsTr("Search layouts")
                Keys.onUpPressed: view.switcher.moveHighlight(-1)
                Keys.onDownPressed: view.switcher.moveHighlight(1)
                Keys.onReturnPressed: view.switcher.applyHighlighted()
                Keys.onEnterPressed: view.switcher.applyHighlighted()
                Keys.onEscapePressed: view.switcher.close()
                Component.onCompleted: forceActiveFocus()
            }
            ActionButton {
                visible: view.switcher.searchText.length > 0
                symbol: "xmark.circle.fill"
                symbolSize: 14
                color: Theme.tertiary
                accessibleName: qsTr("Clear search")
                focusPolicy: Qt.NoFocus
                onClicked: {
                    view.switcher.searchText = ""
                    searchField.forceActiveFocus()
                }
            }
        }
        Divider { Layout.fillWidth: true }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                spacing: 8
                visible: list.count === 0
                Symbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: view.switcher.searchText.length === 0 ? "rectangle.3.group" : "magnifyingglass"
                    size: 26
                    color: Theme.tertiary
                }
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: view.switcher.searchText.length === 0 ? qsTr("No saved layouts") : qsTr("No matching layouts")
                    font.pixelSize: 13
                    color: Theme.secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            ListView {
                id: list
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                topMargin: 6
                bottomMargin: 6
                spacing: 2
                clip: true
                visible: count > 0
                model: view.switcher.rows
                currentIndex: view.switcher.highlightedRow
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Layouts")
                onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)

                delegate: Item {
                    id: row
                    required property int index
                    required property string layoutId
                    required property string name
                    required property int windowCount
                    required property int appCount
                    required property string hotkey
                    required property bool isActive
                    required property var windows
                    readonly property bool highlighted: ListView.isCurrentItem
                    readonly property bool applied: view.switcher.appliedLayoutId === layoutId

                    width: ListView.view.width
                    implicitHeight: content.implicitHeight + 16
                    Accessible.role: Accessible.ListItem
                    Accessible.name: name
                    Accessible.selected: highlighted

                    AbstractButton {
                        id: button
                        anchors.fill: parent
                        enabled: view.switcher.rowsEnabled
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: row.name
                        Accessible.description: countsText.text
                        Accessible.onPressAction: if (button.enabled) button.clicked()
                        onClicked: view.switcher.applyRow(row.index)
                        contentItem: Item {}
                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: row.isActive ? Theme.activeFill
                                 : row.highlighted ? Theme.faded(Theme.accentPurple, 0.22)
                                 : button.hovered ? Theme.faded(Theme.primary, 0.06)
                                 : Theme.faded(Theme.primary, 0.001)
                            border.width: row.highlighted && row.isActive ? 1 : 0
                            border.color: Theme.accentPurple
                        }
                    }

                    RowLayout {
                        id: content
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 10
                        opacity: button.enabled ? 1 : 0.5
                        Item {
                            implicitWidth: 30
                            implicitHeight: 30
                            Rectangle {
                                anchors.fill: parent
                                radius: 6
                                color: row.isActive ? Theme.darkGreen : Theme.darkPurple
                            }
                            LayoutThumbnail {
                                anchors.centerIn: parent
                                visible: row.windowCount > 0
                                width: 30; height: 30 * 0.7
                                windows: row.windows
                            }
                            Symbol {
                                anchors.centerIn: parent
                                visible: row.windowCount === 0
                                name: "rectangle.3.group"
                                size: 14
                                color: "white"
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            PlainText {
                                id: rowName
                                Layout.fillWidth: true
                                text: row.name
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Theme.primary
                                Accessible.ignored: true
                                HoverHandler { id: rowNameHover }
                                PlainToolTip {
                                    visible: rowNameHover.hovered && rowName.truncated
                                    text: row.name
                                    delay: 600
                                }
                            }
                            PlainText {
                                id: countsText
                                text: Counts.windowsAndApps(row.windowCount, row.appCount)
                                font.pixelSize: 11
                                color: Theme.secondary
                                Accessible.ignored: true
                            }
                        }
                        Rectangle {
                            visible: row.hotkey.length > 0
                            implicitWidth: hotkeyText.implicitWidth + 12
                            implicitHeight: hotkeyText.implicitHeight + 4
                            radius: 4
                            color: Theme.faded(Theme.secondary, 0.1)
                            PlainText {
                                id: hotkeyText
                                anchors.centerIn: parent
                                text: row.hotkey
                                font.pixelSize: 10
                                font.weight: Font.Medium
                                color: Theme.secondary
                                Accessible.ignored: true
                            }
                        }
                        Symbol {
                            visible: row.applied
                            name: "checkmark.circle.fill"
                            size: 15
                            color: Theme.accentGreen
                        }
                        PlainText {
                            visible: !row.applied && row.isActive
                            text: qsTr("Active")
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: Theme.activeText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }

        Divider { Layout.fillWidth: true }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            PlainText {
                text: qsTr("%1 to toggle").arg(view.switcher.toggleCombination)
                font.pixelSize: 11
                color: Theme.tertiary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            PlainText {
                text: qsTr("Esc to close")
                font.pixelSize: 11
                color: Theme.tertiary
            }
        }
    }
}
