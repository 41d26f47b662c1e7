import QtQuick
import QtQuick.Templates as T

// An on/off switch drawn from the theme: the accent when on.
T.Switch {
    id: toggle
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitIndicatorWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 2
    hoverEnabled: true
    opacity: enabled ? 1 : Theme.disabledOpacity

    indicator: Rectangle {
        implicitWidth: 34
        implicitHeight: 18
        x: toggle.leftPadding
        y: toggle.topPadding + (toggle.availableHeight - height) / 2
        radius: height / 2
        color: toggle.checked ? Theme.fillState(Theme.accentFill, toggle.hovered, toggle.down)
                              : toggle.down ? Theme.controlPressed : Theme.switchTrack
        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            x: toggle.checked ? parent.width - width - 2 : 2
            y: 2
            color: Theme.switchKnob
        }
    }
    contentItem: Item {}
    FocusRing { radius_: 9 }
}
