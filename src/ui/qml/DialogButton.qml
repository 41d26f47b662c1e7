import QtQuick
import QtQuick.Templates as T

// A bordered button of a sheet or popover, named and pressable for screen readers. The
// highlighted one is the sheet's main action, filled with the accent.
T.Button {
    id: button
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 4
    horizontalPadding: 10
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.clicked()

    contentItem: PlainText {
        text: button.text
        font: button.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: button.highlighted ? Theme.onFill : Theme.primary
        Accessible.ignored: true
    }
    background: Rectangle {
        implicitWidth: 72
        implicitHeight: 24
        radius: 6
        color: button.highlighted ? Theme.fillState(Theme.accentFill, button.hovered, button.down)
                                  : button.down ? Theme.controlPressed
                                  : button.hovered ? Theme.controlHover : Theme.controlFill
        border.width: button.highlighted ? 0 : 1
        border.color: Theme.controlBorder
    }
    FocusRing {}
}
