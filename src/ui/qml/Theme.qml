pragma Singleton
import QtQuick

// The palette and type sizes of the interface. Light or dark follows the application palette.
QtObject {
    readonly property color accentPurple: Qt.rgba(0.6, 0.55, 0.9, 1)
    readonly property color darkPurple: Qt.rgba(0.25, 0.25, 0.4, 1)
    readonly property color accentGreen: Qt.rgba(0.3, 0.75, 0.4, 1)
    readonly property color darkGreen: Qt.rgba(0.2, 0.35, 0.25, 1)
    readonly property color red: "#e0443e"
    readonly property color orange: "#f0a030"
    readonly property color focusRing: accentPurple

    readonly property SystemPalette palette: SystemPalette { colorGroup: SystemPalette.Active }
    readonly property color background: palette.window
    readonly property color primary: palette.windowText
    readonly property color secondary: Qt.rgba(primary.r, primary.g, primary.b, 0.62)
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.4)
    readonly property bool dark: background.hslLightness < 0.5

    // The "active" marks: the dark theme's deep green with light green text; on a light
    // background that pairing has too little contrast, so a pale fill and dark green text.
    readonly property color activeFill: dark ? Qt.rgba(darkGreen.r, darkGreen.g, darkGreen.b, 0.5)
                                             : Qt.rgba(accentGreen.r, accentGreen.g, accentGreen.b, 0.2)
    readonly property color activeText: dark ? accentGreen : Qt.darker(accentGreen, 1.6)

    function faded(c, opacity) { return Qt.rgba(c.r, c.g, c.b, opacity) }
}
