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

    // The controls. Every colour comes from the background, the text colour and the accent, so
    // a control is as dark as the palette around it, whatever else the palette holds.
    readonly property color accent: accentPurple
    // Filled buttons: the accent deepened until white text on it reads at 4.5:1 or more.
    readonly property color accentFill: "#5b4acf"
    readonly property color dangerFill: "#c52620"
    // A button on an accent-filled banner.
    readonly property color accentFillDeep: Qt.darker(accentFill, 1.3)
    readonly property color onFill: "white"
    // Text on the deep purple and green fills (the apply button): lighter than the accents,
    // which read at under 4.5:1 there.
    readonly property color accentOnDark: "#c4bbf5"
    readonly property color greenOnDark: "#8fe09c"
    readonly property color controlFill: faded(primary, dark ? 0.1 : 0.06)
    readonly property color controlHover: faded(primary, dark ? 0.15 : 0.1)
    readonly property color controlPressed: faded(primary, dark ? 0.22 : 0.16)
    readonly property color controlBorder: faded(primary, 0.25)
    readonly property color field: dark ? Qt.darker(background, 1.3) : Qt.lighter(background, 1.1)
    readonly property color switchTrack: faded(primary, dark ? 0.25 : 0.2)
    readonly property color switchKnob: dark ? Qt.lighter(primary, 1.05) : "white"
    readonly property color rowHighlight: faded(accent, 0.22)
    readonly property real disabledOpacity: 0.5

    // A filled button's fill as hovered or pressed.
    function fillState(fill, hovered, pressed) {
        return pressed ? Qt.darker(fill, 1.25) : hovered ? Qt.darker(fill, 1.1) : fill
    }
    function faded(c, opacity) { return Qt.rgba(c.r, c.g, c.b, opacity) }
}
