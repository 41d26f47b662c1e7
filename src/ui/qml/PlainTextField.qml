import QtQuick
import QtQuick.Templates as T

// A one-line text field drawn from the theme. Without a frame it is only the text, for a field
// that is the whole of its row.
T.TextField {
    id: field
    property bool framed: true

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 4
    leftPadding: framed ? 6 : 0
    rightPadding: framed ? 6 : 0
    verticalAlignment: TextInput.AlignVCenter
    color: Theme.primary
    placeholderTextColor: Theme.tertiary
    selectionColor: Theme.accentFill
    selectedTextColor: Theme.onFill
    opacity: enabled ? 1 : Theme.disabledOpacity

    PlainText {
        x: field.leftPadding
        y: field.topPadding
        width: field.width - field.leftPadding - field.rightPadding
        height: field.height - field.topPadding - field.bottomPadding
        text: field.placeholderText
        font: field.font
        color: field.placeholderTextColor
        verticalAlignment: field.verticalAlignment
        elide: Text.ElideRight
        visible: !field.length && !field.preeditText
        Accessible.ignored: true
    }
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 24
        visible: field.framed
        radius: 5
        color: Theme.field
        border.width: 1
        border.color: Theme.controlBorder
    }
    FocusRing { visible: field.framed && field.activeFocus }
}
