import QtQuick
import QtQuick.Controls.Fusion

// A tooltip that shows its text as written (the style's own guesses rich text).
ToolTip {
    id: tip
    contentItem: PlainText {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
