import QtQuick
import QtQuick.Templates as T

// The menu a right click opens, drawn from the theme. Its entries are ContextMenuItems.
T.Menu {
    id: menu
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 3
    margins: 0

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: menu.currentIndex
    }
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 24
        radius: 6
        color: Theme.dark ? Qt.lighter(Theme.background, 1.25) : Theme.field
        border.color: Theme.controlBorder
    }
}
