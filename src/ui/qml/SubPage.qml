import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// A page reached from the footer: a back button, the centred title and the page's content in
// a scrolling area.
Item {
    id: page
    property string title
    default property alias content: body.data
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
            PlainText {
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
        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumHeight: 420
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            Item {
                id: body
                width: scroller.availableWidth
                implicitHeight: childrenRect.height
            }
        }
        KeepFocusInView { flickable: scroller.contentItem }
    }
}
