import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// One schedule: its switch, its name with the ACTIVE badge while the manager's last check
// found it, its layout, window and days, and its delete button.
Rectangle {
    id: row
    required property ScheduleListModel schedules
    required property string scheduleId
    required property string name
    required property string subtitle
    required property bool scheduleEnabled
    required property bool active

    implicitHeight: content.implicitHeight + 12
    radius: 6
    color: active ? (Theme.dark ? Theme.faded(Theme.darkGreen, 0.3) : Theme.faded(Theme.accentGreen, 0.12)) : Theme.faded(Theme.primary, 0.03)
    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.description: subtitle

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8

        ActionButton {
            symbol: row.scheduleEnabled ? "checkmark.circle.fill" : "circle"
            symbolSize: 14
            color: !row.scheduleEnabled ? Theme.secondary : row.active ? Theme.accentGreen : Theme.accentPurple
            accessibleName: row.scheduleEnabled ? qsTr("Disable %1").arg(row.name) : qsTr("Enable %1").arg(row.name)
            onClicked: row.schedules.toggle(row.scheduleId)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // The name, shortened to leave room for the badge right after it.
            Item {
                Layout.fillWidth: true
                implicitHeight: nameText.implicitHeight
                PlainText {
                    id: nameText
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
                    elide: Text.ElideRight
                    text: row.name
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.primary
                    Accessible.ignored: true
                }
                Rectangle {
                    id: badge
                    visible: row.active
                    x: nameText.width + 6
                    anchors.verticalCenter: nameText.verticalCenter
                    width: badgeText.implicitWidth + 8
                    height: badgeText.implicitHeight + 2
                    radius: 3
                    color: Theme.activeFill
                    Accessible.role: Accessible.StaticText
                    Accessible.name: badgeText.text
                    PlainText {
                        id: badgeText
                        anchors.centerIn: parent
                        text: qsTr("ACTIVE")
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        color: Theme.activeText
                        Accessible.ignored: true
                    }
                }
            }
            PlainText {
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: row.subtitle
                font.pixelSize: 10
                color: Theme.secondary
                Accessible.ignored: true
            }
        }
        ActionButton {
            symbol: "xmark"
            symbolSize: 10
            accessibleName: qsTr("Delete %1").arg(row.name)
            onClicked: row.schedules.remove(row.scheduleId)
        }
    }
}
