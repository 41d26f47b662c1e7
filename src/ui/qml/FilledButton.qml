import QtQuick

// The main action of a view as a button filled with the accent (or, for a destructive one, red)
// and white text, which reads at 4.5:1 or more on either fill.
ActionButton {
    id: button
    property bool destructive: false
    color: Theme.onFill
    fill: Theme.fillState(destructive ? Theme.dangerFill : Theme.accentFill, hovered, down)
    bold: true
}
