import QtQuick

// The interface's only text item. Names come from files, other programs and the desktop: a
// Text left to guess its format would draw "<b>" as bold and fetch any "<img src>" it is given.
Text {
    textFormat: Text.PlainText
}
