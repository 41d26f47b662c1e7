import QtQuick
import QtQuick.Templates as T
import Tavorin.Ui

// A tooltip, drawn from the theme, that shows its text as written (a style's own guesses rich
// text).
T.ToolTip {
    id: tip
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 3
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    margins: 6
    padding: 4
    horizontalPadding: 6
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: PlainText {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: Theme.primary
    }
    background: Rectangle {
        radius: 4
        color: Theme.dark ? Qt.lighter(Theme.background, 1.25) : Theme.field
        border.color: Theme.controlBorder
    }
}
