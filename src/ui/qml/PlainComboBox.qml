import QtQuick
import QtQuick.Controls.Fusion

// A choice among texts that shows each as written: the style's list rows guess rich text.
ComboBox {
    id: box
    delegate: MenuItem {
        id: choice
        required property int index
        required property var modelData
        width: ListView.view.width
        text: box.textRole ? modelData[box.textRole] : modelData
        font.weight: box.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: box.highlightedIndex === index
        hoverEnabled: box.hoverEnabled
        contentItem: PlainText {
            text: choice.text
            font: choice.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: choice.down || choice.highlighted ? choice.palette.highlightedText : choice.palette.text
        }
    }
}
