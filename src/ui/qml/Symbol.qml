import QtQuick

// One of the interface's symbols, drawn in one colour.
Image {
    id: symbol
    property string name
    property color color: Theme.primary
    property real size: 12
    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size * Screen.devicePixelRatio), Math.ceil(size * Screen.devicePixelRatio))
    source: name.length > 0 ? "image://symbol/" + name + "/" + String(color) : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.ignored: true
}
