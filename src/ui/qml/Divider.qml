import QtQuick

Rectangle {
    property real strength: 0.5
    implicitHeight: 1
    color: Theme.faded(Theme.primary, 0.15 * strength / 0.5)
    Accessible.ignored: true
}
