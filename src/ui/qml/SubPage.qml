import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// A page reached from the footer: a back button, the centred title and the page's content.
Item {
    id: page
    property string title
    signal back()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            Layout.fillWidth: true
            implicitHeight: 36
            ActionButton {
                id: backButton
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.left"
                text: qsTr("Back")
                fontSize: 12
                onClicked: page.back()
            }
            Text {
                anchors.centerIn: parent
                text: page.title
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Divider { Layout.fillWidth: true }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                anchors.centerIn: parent
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("This page comes in a later version of Tavorin. Its settings can be changed from the command line meanwhile (tavorin config, tavorin schedules).")
                color: Theme.secondary
                font.pixelSize: 11
            }
        }
    }
}
