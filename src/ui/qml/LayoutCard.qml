import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// One saved layout: a row with its miniature, name, counts, profile badge and apply button,
// and, expanded, its applications, the displays it was saved for and its editing actions.
Rectangle {
    id: card
    required property UiModels models
    required property int index
    required property string layoutId
    required property string name
    required property string layoutIcon
    required property int windowCount
    required property int appCount
    required property string hotkey
    required property bool isActive
    required property bool isApplying
    required property bool appliedSuccessfully
    required property var windows
    required property string appNames
    required property var apps
    required property string savedFor
    required property bool matchesDisplays
    required property string profileName
    required property bool profileSingleDisplay
    required property bool allExcluded

    // What the card shows; never stored.
    property bool isExpanded: false
    property bool editingName: false
    property bool editingHotkey: false
    property bool showProfilePicker: false
    property bool showDeleteConfirmation: false
    property bool showAppList: false
    property string renamingProfileId: ""
    readonly property bool granted: models.menu.accessibilityGranted
    // Being dragged: its place in the list shows where it lands, a lifted copy follows the pointer.
    readonly property bool lifted: dragHandler.active

    function toggleExpanded() {
        isExpanded = !isExpanded
        if (!isExpanded)
            showDeleteConfirmation = false
    }

    implicitHeight: column.implicitHeight
    radius: 10
    color: lifted ? Theme.faded(Theme.accentPurple, 0.08) : Theme.faded(Theme.primary, hover.hovered ? 0.05 : 0.025)
    border.width: lifted ? 1 : 0
    border.color: Theme.faded(Theme.accentPurple, 0.6)
    z: lifted ? 10 : 1
    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.description: Counts.windowsAndApps(windowCount, appCount)

    HoverHandler { id: hover }

    // What Escape closes, innermost first; a half-typed name is dropped with the popup.
    EscapeLayer { active: card.showDeleteConfirmation; onCloseRequested: card.showDeleteConfirmation = false }
    EscapeLayer { active: card.showProfilePicker; onCloseRequested: { card.renamingProfileId = ""; card.showProfilePicker = false } }
    EscapeLayer { active: card.editingHotkey; onCloseRequested: card.editingHotkey = false }
    EscapeLayer { active: card.editingName; onCloseRequested: card.editingName = false }

    // Alt+Up and Alt+Down move the card as a drag would, and the focus stays with it.
    Keys.onPressed: (event) => {
        if (!(event.modifiers & Qt.AltModifier) || (event.key !== Qt.Key_Up && event.key !== Qt.Key_Down))
            return
        event.accepted = true
        if (!models.actions.moveBy(layoutId, event.key === Qt.Key_Up ? -1 : 1))
            return
        const view = card.ListView.view
        view.forceLayout()
        if (view.focusKeeper)
            view.focusKeeper.revealFocus()
    }

    // Reordering: dragging a card over another puts it in that card's place.
    DragHandler {
        id: dragHandler
        target: null
        yAxis.enabled: true
        xAxis.enabled: false
    }
    Item {
        id: dragProxy
        width: 1; height: 1
        x: dragHandler.centroid.position.x
        y: dragHandler.centroid.position.y
        readonly property string layoutId: card.layoutId
        Drag.active: dragHandler.active
        Drag.source: dragProxy
        Drag.keys: ["text/plain"]
        Drag.mimeData: { "text/plain": card.layoutId }
    }
    DropArea {
        anchors.fill: parent
        keys: ["text/plain"]
        onEntered: (drag) => {
            if (drag.source && drag.source.layoutId !== undefined && drag.source.layoutId !== card.layoutId)
                card.models.actions.move(drag.source.layoutId, card.layoutId)
        }
    }

    // The lifted card follows the pointer while the card's place moves under it: how far the
    // pointer went since the press, less how far the place went.
    readonly property real placeInView: y - (ListView.view ? ListView.view.contentY : 0)
    property real placeAtLift: 0
    onLiftedChanged: placeAtLift = placeInView
    Translate {
        id: liftOffset
        y: card.lifted ? dragHandler.centroid.scenePosition.y - dragHandler.centroid.scenePressPosition.y
                         - (card.placeInView - card.placeAtLift) : 0
    }
    Rectangle {
        visible: card.lifted
        width: card.width
        height: card.height
        x: 3
        y: 4
        radius: card.radius
        color: Qt.rgba(0, 0, 0, 0.18)
        transform: liftOffset
    }
    Rectangle {
        visible: card.lifted
        width: card.width
        height: card.height
        radius: card.radius
        color: Theme.background
        border.width: 1
        border.color: Theme.accentPurple
        transform: liftOffset
        Rectangle { anchors.fill: parent; radius: parent.radius; color: Theme.faded(Theme.primary, 0.05) }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0
        transform: liftOffset

        // Header row: the whole row expands the card.
        Item {
            id: header
            objectName: "cardHeader"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 14
            Accessible.role: Accessible.Button
            Accessible.name: card.isExpanded ? qsTr("Collapse %1").arg(card.name) : qsTr("Expand %1").arg(card.name)
            Accessible.onPressAction: card.toggleExpanded()
            activeFocusOnTab: true
            Keys.onSpacePressed: card.toggleExpanded()
            TapHandler { onTapped: card.toggleExpanded() }
            // Inside the card's edge: the list clips whatever lies outside it.
            FocusRing { anchors.margins: 0; radius_: 8 }

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 7
                anchors.bottomMargin: 7
                spacing: 12

                Rectangle {
                    width: 38; height: 38; radius: 8
                    color: card.isActive ? Theme.darkGreen : Theme.darkPurple
                    LayoutThumbnail {
                        id: thumbnail
                        visible: card.windowCount > 0
                        anchors.centerIn: parent
                        width: 38; height: 38 * 0.7
                        windows: card.windows
                    }
                    Symbol {
                        anchors.centerIn: parent
                        visible: card.windowCount > 0 && thumbnail.showsIcon
                        name: card.layoutIcon; size: 38 * 0.4; color: Theme.tertiary
                    }
                    Symbol {
                        anchors.centerIn: parent
                        visible: card.windowCount === 0
                        name: card.layoutIcon; size: 17
                        color: card.isActive ? Theme.accentGreen : Theme.accentPurple
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    RowLayout {
                        visible: !card.editingName
                        Layout.fillWidth: true
                        spacing: 4
                        // The chosen icon, beside the name while the tile shows the miniature.
                        Symbol {
                            visible: card.windowCount > 0 && !thumbnail.showsIcon
                            name: card.layoutIcon; size: 12
                            color: card.isActive ? Theme.accentGreen : Theme.accentPurple
                        }
                        PlainText {
                            id: nameText
                            objectName: "cardName"
                            Layout.fillWidth: true
                            text: card.name
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: Theme.primary
                            HoverHandler { id: nameHover }
                            PlainToolTip {
                                visible: nameHover.hovered && nameText.truncated
                                text: card.name
                                delay: 600
                            }
                        }
                    }
                    RowLayout {
                        visible: card.editingName
                        spacing: 6
                        PlainTextField {
                            id: nameField
                            objectName: "nameField"
                            maximumLength: card.models.maxNameLength
                            Layout.maximumWidth: 120
                            font.pixelSize: 12
                            placeholderText: qsTr("Name")
                            Accessible.name: qsTr("Name")
                            onAccepted: card.submitName()
                        }
                        ActionButton { symbol: "checkmark.circle.fill"; symbolSize: 14; color: Theme.accentGreen; accessibleName: qsTr("Save name"); onClicked: card.submitName() }
                        ActionButton { symbol: "xmark.circle.fill"; symbolSize: 14; color: Theme.secondary; accessibleName: qsTr("Cancel renaming"); onClicked: card.editingName = false }
                    }
                    RowLayout {
                        // Narrows with the name's column, so the apply button stays in the card.
                        Layout.fillWidth: true
                        spacing: 4
                        PlainText {
                            text: Counts.windowsAndApps(card.windowCount, card.appCount)
                            font.pixelSize: 11
                            color: Theme.tertiary
                            maximumLineCount: 1
                        }
                        Rectangle {
                            id: badge
                            visible: card.profileName.length > 0
                            radius: 3
                            color: Theme.darkPurple
                            implicitWidth: badgeSymbol.implicitWidth + badgeRow.spacing + badgeName.implicitWidth + 10
                            implicitHeight: badgeRow.implicitHeight + 4
                            // Its own width at most, less when the row is short of room; the
                            // name then ends in an ellipsis rather than being cut mid-letter.
                            Layout.fillWidth: true
                            Layout.maximumWidth: Math.min(110, implicitWidth)
                            clip: true
                            Row {
                                id: badgeRow
                                x: 5; y: 2
                                spacing: 2
                                Symbol { id: badgeSymbol; anchors.verticalCenter: parent.verticalCenter; name: card.profileSingleDisplay ? "laptopcomputer" : "display.2"; size: 9; color: Theme.accentPurple }
                                PlainText {
                                    id: badgeName
                                    width: Math.max(0, badge.width - 10 - badgeSymbol.width - badgeRow.spacing)
                                    text: card.profileName
                                    font.pixelSize: 10
                                    color: Theme.accentPurple
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                    PlainText {
                        visible: card.allExcluded
                        Layout.fillWidth: true
                        text: qsTr("All windows are excluded.")
                        wrapMode: Text.WordWrap
                        font.pixelSize: 11
                        color: Theme.secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                ColumnLayout {
                    spacing: 3
                    AbstractButton {
                        id: applyButton
                        objectName: "applyButton"
                        Layout.alignment: Qt.AlignHCenter
                        // A layout whose windows are all excluded has nothing to place.
                        enabled: card.granted && !card.isApplying && !card.allExcluded
                        implicitWidth: card.isApplying ? 55 : applyLabel.implicitWidth + 20
                        implicitHeight: card.isApplying ? 26 : applyLabel.implicitHeight + 10
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Apply %1").arg(card.name)
                        // A screen reader hears the confirmation the label shows.
                        Accessible.description: card.appliedSuccessfully ? qsTr("Applied!") : ""
                        Accessible.onPressAction: if (enabled) clicked()
                        Keys.onSpacePressed: if (enabled) clicked()
                        onClicked: card.models.actions.apply(card.layoutId)
                        contentItem: Item {}
                        Rectangle {
                            anchors.fill: parent
                            visible: !card.isApplying
                            radius: 6
                            color: card.appliedSuccessfully || card.isActive ? Theme.darkGreen : Theme.darkPurple
                            Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: card.isApplying
                            running: card.isApplying
                            width: 20; height: 20
                        }
                        Row {
                            id: applyLabel
                            anchors.centerIn: parent
                            visible: !card.isApplying
                            spacing: 4
                            Symbol {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: card.appliedSuccessfully
                                name: "checkmark"; size: 10; color: Theme.accentGreen
                            }
                            PlainText {
                                text: card.appliedSuccessfully ? qsTr("Applied!") : card.isActive ? qsTr("Active") : qsTr("Apply")
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: card.appliedSuccessfully || card.isActive ? Theme.greenOnDark : Theme.accentOnDark
                            }
                        }
                        FocusRing {}
                    }
                    PlainText {
                        visible: card.hotkey.length > 0
                        Layout.alignment: Qt.AlignHCenter
                        text: card.hotkey
                        font.pixelSize: 9
                        font.weight: Font.Medium
                        color: Theme.tertiary
                    }
                    // While this layout's run is the last one, its windows can go back.
                    AbstractButton {
                        id: undoButton
                        visible: card.models.actions.undoLayoutId === card.layoutId && !card.isApplying
                        Layout.alignment: Qt.AlignHCenter
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Undo %1").arg(card.name)
                        Accessible.onPressAction: if (visible) clicked()
                        onClicked: card.models.actions.undo()
                        contentItem: PlainText {
                            text: qsTr("Undo")
                            font.pixelSize: 10
                            font.underline: undoButton.hovered || undoButton.visualFocus
                            color: Theme.accentPurple
                        }
                    }
                }

                Symbol {
                    name: "chevron.down"; size: 11; color: Theme.tertiary
                    rotation: card.isExpanded ? 180 : 0
                    Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            active: card.isExpanded
            visible: active
            sourceComponent: CardDetails { layoutCard: card }
        }
    }

    function startRenaming() {
        nameField.text = name
        editingName = true
        nameField.forceActiveFocus()
    }
    function submitName() {
        models.actions.rename(layoutId, nameField.text)
        editingName = false
    }
}
