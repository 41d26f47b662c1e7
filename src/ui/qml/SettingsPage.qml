import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// The settings page's content, shown under its title by SubPage: launch at login, launching
// applications on restore, the desktop in use and the about section with the update check.
Item {
    id: page
    required property UiModels models
    readonly property SettingsState settings: models.settings
    readonly property UpdateChecker updates: settings.updates
    implicitHeight: column.implicitHeight + 24

    // Made each time the page is shown: the switch then reads the autostart entry as it is.
    Component.onCompleted: settings.pageShown()

    component SectionTitle: PlainText {
        font.pixelSize: 10
        font.weight: Font.Medium
        font.capitalization: Font.AllUppercase
        color: Theme.secondary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    // A switch with its label and a line that explains it. The switch follows `on` and reports
    // each change through `changed`, also one made by a screen reader (which moves `checked`
    // without `toggled`).
    component SwitchRow: RowLayout {
        id: row
        property string title
        property string detail
        property bool on
        signal changed(bool value)
        Layout.fillWidth: true
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainText {
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: 12
                color: Theme.primary
                Accessible.ignored: true
            }
            PlainText {
                Layout.fillWidth: true
                text: row.detail
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Theme.secondary
                Accessible.ignored: true
            }
        }
        ToggleSwitch {
            id: toggle
            Layout.alignment: Qt.AlignVCenter
            focusPolicy: Qt.StrongFocus
            Accessible.name: row.title
            Accessible.description: row.detail
            Binding on checked { value: row.on }
            onCheckedChanged: if (checked !== row.on) row.changed(checked)
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 12
        width: page.width - 32
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            SectionTitle { text: qsTr("General") }
            SwitchRow {
                title: qsTr("Launch at Login")
                detail: qsTr("Start Tavorin automatically when you log in")
                on: page.settings.launchAtLogin
                onChanged: (value) => page.settings.launchAtLogin = value
            }
        }

        Divider { Layout.fillWidth: true }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            SectionTitle { text: qsTr("Behavior") }
            SwitchRow {
                title: qsTr("Launch Apps on Restore")
                detail: qsTr("Open apps that aren't running when applying a layout")
                on: page.settings.launchAppsOnRestore
                onChanged: (value) => page.settings.launchAppsOnRestore = value
            }
            SwitchRow {
                title: qsTr("Notify When a Layout Is Applied")
                detail: qsTr("After runs the popup does not show, with a button to undo")
                on: page.settings.notifyAfterRuns
                onChanged: (value) => page.settings.notifyAfterRuns = value
            }
            SwitchRow {
                title: qsTr("Apply layouts when displays change")
                detail: qsTr("Apply a display profile's layout when its displays are connected")
                on: page.models.displays.autoApplyEnabled
                onChanged: (value) => page.models.displays.autoApplyEnabled = value
            }
        }

        Divider { Layout.fillWidth: true }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            SectionTitle { text: qsTr("Desktop") }
            // Which desktop Tavorin works with, what it can do there, and the help that fits.
            RowLayout {
                id: desktopRow
                readonly property var menu: page.models.menu
                Layout.fillWidth: true
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: desktopRow.menu.desktopName + ": " + desktopRow.menu.readinessWord
                Symbol {
                    Layout.alignment: Qt.AlignTop
                    name: desktopRow.menu.readiness === 0 ? "checkmark.circle.fill" : "xmark.circle.fill"
                    size: 16
                    color: [Theme.accentGreen, Theme.orange, Theme.red][desktopRow.menu.readiness]
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    PlainText {
                        text: desktopRow.menu.desktopName
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Theme.primary
                        Accessible.ignored: true
                    }
                    Repeater {
                        model: [
                            (desktopRow.menu.windowsReachable ? qsTr("Windows: reachable") : qsTr("Windows: not reachable"))
                                + (desktopRow.menu.windowsReason.length > 0 ? " (" + desktopRow.menu.windowsReason + ")" : ""),
                            (desktopRow.menu.hotkeysBindable ? qsTr("Hotkeys: bindable") : qsTr("Hotkeys: not bindable"))
                                + (desktopRow.menu.hotkeysReason.length > 0 ? " (" + desktopRow.menu.hotkeysReason + ")" : ""),
                            desktopRow.menu.setupState
                        ]
                        PlainText {
                            required property string modelData
                            visible: modelData.length > 0
                            Layout.fillWidth: true
                            text: modelData
                            wrapMode: Text.WordWrap
                            font.pixelSize: 11
                            color: Theme.secondary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
            PlainText {
                Layout.fillWidth: true
                text: page.models.menu.accessHelp
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Theme.primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ActionButton {
                visible: page.models.menu.accessActionLabel.length > 0
                symbol: "questionmark.circle"
                symbolSize: 12
                fontSize: 12
                color: Theme.accentPurple
                text: page.models.menu.accessActionLabel
                onClicked: page.models.menu.openAccessibilitySettings()
            }
        }

        Divider { Layout.fillWidth: true }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            SectionTitle { text: qsTr("About") }
            RowLayout {
                spacing: 8
                Item {
                    implicitWidth: 32
                    implicitHeight: 32
                    Symbol {
                        anchors.centerIn: parent
                        name: "rectangle.3.group.fill"
                        size: 24
                        color: Theme.accentPurple
                    }
                }
                ColumnLayout {
                    spacing: 2
                    PlainText {
                        text: qsTr("Tavorin")
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.primary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    PlainText {
                        text: qsTr("Version %1").arg(page.settings.versionText)
                        font.pixelSize: 11
                        color: Theme.secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            PlainText {
                Layout.fillWidth: true
                text: page.settings.notice
                elide: Text.ElideRight
                font.pixelSize: 10
                color: Theme.tertiary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ColumnLayout {
                spacing: 6
                ActionButton {
                    symbol: "link"
                    symbolSize: 12
                    fontSize: 12
                    color: Theme.accentPurple
                    text: qsTr("Website")
                    onClicked: page.settings.openWebsite()
                }
                ActionButton {
                    symbol: "envelope"
                    symbolSize: 12
                    fontSize: 12
                    color: Theme.accentPurple
                    text: qsTr("Support")
                    onClicked: page.settings.openSupport()
                }
                // A disabled button gets no hover, so the wrapper shows why it is off.
                Item {
                    implicitWidth: checkButton.implicitWidth
                    implicitHeight: checkButton.implicitHeight
                    HoverHandler { id: checkHover }
                    PlainToolTip {
                        visible: checkButton.tooltip.length > 0 && checkHover.hovered
                        text: checkButton.tooltip
                        delay: 600
                    }
                    ActionButton {
                        id: checkButton
                        anchors.fill: parent
                        symbol: "arrow.triangle.2.circlepath"
                        symbolSize: 12
                        fontSize: 12
                        color: Theme.accentPurple
                        text: qsTr("Check for Updates")
                        enabled: page.updates !== null && page.updates.canCheck
                        tooltip: page.updates !== null && page.updates.configured
                                 ? "" : qsTr("Updates come from your package manager")
                        onClicked: page.updates.check()
                    }
                }
                PlainText {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: page.updates ? page.updates.statusText : ""
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                    color: Theme.secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                ActionButton {
                    visible: page.updates !== null && page.updates.updateAvailable
                    symbol: "link"
                    symbolSize: 12
                    fontSize: 12
                    color: Theme.accentPurple
                    text: qsTr("View Release")
                    onClicked: page.settings.openReleasePage()
                }
            }
        }
    }
}
