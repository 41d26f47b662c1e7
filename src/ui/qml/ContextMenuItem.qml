import QtQuick
import QtQuick.Templates as T

// An entry of a ContextMenu: an optional icon and its text as written.
T.MenuItem {
    id: entry
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 4
    horizontalPadding: 8
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity

    contentItem: Row {
        spacing: 6
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.icon.source.toString().length > 0
            source: entry.icon.source
            width: 12
            height: 12
            sourceSize: Qt.size(Math.ceil(12 * Screen.devicePixelRatio), Math.ceil(12 * Screen.devicePixelRatio))
            Accessible.ignored: true
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            font: entry.font
            color: Theme.primary
            Accessible.ignored: true
        }
    }
    background: Rectangle {
        implicitWidth: 150
        implicitHeight: 22
        radius: 4
        color: entry.down ? Theme.faded(Theme.accent, 0.35)
             : entry.highlighted || entry.hovered ? Theme.rowHighlight : "transparent"
    }
}
