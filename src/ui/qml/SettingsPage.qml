import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// The settings page's content, shown under its title by SubPage.
Item {
    id: page
    required property UiModels models
    implicitHeight: 80

    Text {
        anchors.centerIn: parent
        text: qsTr("Coming soon")
        color: Theme.secondary
        font.pixelSize: 11
    }
}
