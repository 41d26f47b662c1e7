import QtQuick

// One of the interface's symbols, drawn in one colour.
Image {
    id: symbol
    property string name
    property color color: Theme.primary
    property real size: 12
    width: size
    height: size
    // In points: Qt asks for the drawing at the screen's pixel density itself. Scaling here too
    // would draw it at twice the density and make its implicit size, which rows of controls
    // follow, twice the symbol's size on a 192 dpi screen.
    sourceSize: Qt.size(Math.ceil(size), Math.ceil(size))
    source: name.length > 0 ? "image://symbol/" + name + "/" + String(color) : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.ignored: true
}
