import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// What export or import did, over the popup in its own style: a title and, under it, the
// file's path or the reason it failed.
Popup {
    id: sheet
    required property UiModels models

    width: 300
    padding: 16
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    onClosed: models.menu.dismissMessage()

    background: Rectangle { radius: 10; color: Theme.background; border.color: Theme.faded(Theme.primary, 0.2) }
    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.AlertMessage
        Accessible.name: sheet.models.menu.messageTitle
        Accessible.description: sheet.models.menu.messageText
        PlainText {
            objectName: "messageTitle"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: sheet.models.menu.messageTitle
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        PlainText {
            objectName: "messageText"
            Layout.fillWidth: true
            visible: text.length > 0
            // A path has no spaces to break at: it may break after each slash (a zero-width
            // space) but not at a hyphen of a name (a word joiner), and a part too long for a
            // line anywhere. Shown only: screen readers get the text as it is, from the
            // sheet's description.
            wrapMode: Text.Wrap
            maximumLineCount: 6
            elide: Text.ElideRight
            text: sheet.models.menu.messageText.replace(/\//g, "/\u200b").replace(/-/g, "-\u2060")
            font.pixelSize: 11
            color: Theme.secondary
        }
        RowLayout {
            Item { Layout.fillWidth: true }
            DialogButton { text: qsTr("OK"); onClicked: sheet.close() }
        }
    }
}
