import QtQuick

// The ring around whatever holds the keyboard focus. Drawn by the item that owns the focus, as
// the last child filling it, so every control, card and indicator shows focus the same way.
Rectangle {
    property Item target: parent
    property real radius_: 6

    anchors.fill: parent
    anchors.margins: -2
    radius: radius_ + 2
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: target && target.activeFocus && target.visualFocus !== false
    z: 100
}
