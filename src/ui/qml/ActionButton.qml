import QtQuick
import QtQuick.Templates as T

// A plain button of a symbol and a title. Screen readers see a push button with the title (or
// `accessibleName`) and can press it.
T.AbstractButton {
    id: button
    property string symbol
    property real symbolSize: 10
    property real fontSize: 11
    property color color: Theme.secondary
    property color fill: "transparent"
    property bool bold: false
    property string tooltip
    property string accessibleName: text

    implicitWidth: row.implicitWidth + 2 * horizontalPadding
    implicitHeight: Math.max(row.implicitHeight, 16) + 2 * verticalPadding
    opacity: enabled ? 1 : 0.5
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: tooltip
    Accessible.onPressAction: if (button.enabled) button.clicked()
    Keys.onSpacePressed: if (enabled) clicked()

    // Made only for the few buttons that have a tooltip.
    Loader {
        active: button.tooltip.length > 0
        sourceComponent: PlainToolTip {
            parent: button
            visible: button.hovered
            text: button.tooltip
            delay: 600
        }
    }

    contentItem: Item {}
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: button.fill
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.symbol.length > 0
            name: button.symbol
            size: button.symbolSize
            color: button.color
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.text.length > 0
            text: button.text
            color: button.color
            font.pixelSize: button.fontSize
            font.weight: button.bold ? Font.Medium : Font.Normal
            Accessible.ignored: true
        }
    }
    FocusRing {}
}
