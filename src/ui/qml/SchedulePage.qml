import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// The schedule page's content, shown under its title by SubPage: the feature switch, and while
// it is on, the schedules and the form that adds one.
Item {
    id: page
    required property UiModels models
    readonly property ScheduleEditor editor: models.schedules
    readonly property ScheduleForm form: editor.form
    implicitHeight: column.implicitHeight + 2 * column.anchors.margins

    Component.onCompleted: editor.pageShown()

    // Scrolls the page's scrolling area so that `item` is in view, as far as it fits.
    function reveal(item) {
        let view = page.parent
        while (view && view.contentY === undefined)
            view = view.parent
        if (!view)
            return
        const top = item.mapToItem(view.contentItem, 0, 0).y
        const bottom = top + item.height + column.anchors.margins
        const maximum = Math.max(0, view.contentHeight - view.height)
        view.contentY = Math.min(maximum, Math.max(0, Math.min(top, bottom - view.height)))
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                PlainText {
                    text: qsTr("Auto-Switch Layouts")
                    font.pixelSize: 13
                    color: Theme.primary
                    Accessible.ignored: true
                }
                PlainText {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: qsTr("Automatically apply layouts at scheduled times")
                    font.pixelSize: 12
                    color: Theme.secondary
                    Accessible.ignored: true
                }
            }
            ToggleSwitch {
                id: featureSwitch
                enabled: page.editor.available
                checked: page.editor.isEnabled
                Accessible.name: qsTr("Auto-Switch Layouts")
                Accessible.description: qsTr("Automatically apply layouts at scheduled times")
                // Screen readers change `checked` without `toggled()`.
                onCheckedChanged: if (checked !== page.editor.isEnabled) page.editor.isEnabled = checked
                Connections {
                    target: page.editor
                    function onIsEnabledChanged() { featureSwitch.checked = page.editor.isEnabled }
                }
            }
        }

        ColumnLayout {
            visible: page.editor.isEnabled
            Layout.fillWidth: true
            spacing: 10

            ColumnLayout {
                visible: page.editor.list.count > 0
                Layout.fillWidth: true
                spacing: 4
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Schedules")
                Repeater {
                    model: page.editor.list
                    delegate: ScheduleRow {
                        Layout.fillWidth: true
                        schedules: page.editor.list
                    }
                }
            }
            Column {
                visible: page.editor.list.count === 0 && !page.form.isOpen
                Layout.fillWidth: true
                topPadding: 8
                bottomPadding: 8
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("No schedules yet")
                Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: "clock"; size: 20; color: Theme.secondary }
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("No schedules yet")
                    font.pixelSize: 12
                    color: Theme.secondary
                    Accessible.ignored: true
                }
            }
            ActionButton {
                visible: !page.form.isOpen
                symbol: "plus.circle"
                symbolSize: 12
                text: qsTr("Add Schedule")
                fontSize: 13
                color: Theme.accentPurple
                onClicked: page.form.open()
            }
            AddScheduleForm {
                id: addForm
                objectName: "addScheduleForm"
                visible: page.form.isOpen
                Layout.fillWidth: true
                form: page.form
                onVisibleChanged: {
                    if (!visible)
                        return
                    appearing.restart()
                    focusName()
                    Qt.callLater(page.reveal, addForm)
                }
                NumberAnimation on opacity {
                    id: appearing
                    running: false
                    from: 0
                    to: 1
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
