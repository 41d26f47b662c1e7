import QtQuick
import QtQuick.Controls.Fusion

// A bordered button of a sheet or popover, named and pressable for screen readers.
Button {
    id: button
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.clicked()
}
