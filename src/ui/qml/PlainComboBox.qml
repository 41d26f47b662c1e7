import QtQuick
import QtQuick.Templates as T

// A choice among texts, drawn from the theme, that shows each as written: a style's list rows
// guess rich text.
T.ComboBox {
    id: box
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 4
    leftPadding: 6
    rightPadding: 6 + indicator.width + spacing
    spacing: 4
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity

    delegate: T.ItemDelegate {
        id: choice
        required property int index
        required property var modelData
        width: ListView.view.width
        implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding, 22)
        padding: 3
        horizontalPadding: 6
        text: box.textRole ? modelData[box.textRole] : modelData
        font.pixelSize: box.font.pixelSize
        font.weight: box.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: box.highlightedIndex === index
        hoverEnabled: box.hoverEnabled
        contentItem: PlainText {
            text: choice.text
            font: choice.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: Theme.primary
        }
        background: Rectangle {
            radius: 4
            color: choice.down ? Theme.faded(Theme.accent, 0.35)
                 : choice.highlighted ? Theme.rowHighlight : "transparent"
        }
    }

    indicator: Symbol {
        x: box.width - width - 6
        y: (box.height - height) / 2
        name: "chevron.down"
        size: 9
        color: Theme.secondary
    }
    contentItem: PlainText {
        text: box.displayText
        font: box.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: Theme.primary
        Accessible.ignored: true
    }
    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 24
        radius: 5
        color: box.down ? Theme.controlPressed : box.hovered ? Theme.controlHover : Theme.controlFill
        border.width: 1
        border.color: box.popup.visible ? Theme.accent : Theme.controlBorder
    }
    FocusRing {}

    popup: T.Popup {
        y: box.height + 2
        width: box.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 200)
        padding: 3
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: box.delegateModel
            currentIndex: box.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 0
        }
        background: Rectangle {
            radius: 6
            color: Theme.dark ? Qt.lighter(Theme.background, 1.25) : Theme.field
            border.color: Theme.controlBorder
        }
    }
}
