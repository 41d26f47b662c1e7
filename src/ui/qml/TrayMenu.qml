import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tavorin.Ui

// The tray popup: the layouts page and its two sub-pages, the sheets and the rename popover.
Rectangle {
    id: popup
    required property UiModels models
    // "layouts", "settings" or "schedule"
    property string viewMode: "layouts"
    property bool animatePages: true

    width: 350
    height: 340
    color: Theme.background
    border.color: Theme.faded(Theme.primary, 0.2)
    Accessible.role: Accessible.Window
    Accessible.name: qsTr("Tavorin")

    // The popup closed: it opens on the layouts page next time.
    function resetPage() {
        animatePages = false
        viewMode = "layouts"
        animatePages = true
        newLayoutSheet.close()
        newProfileSheet.close()
        messageSheet.close()
    }
    function openNewLayoutSheet() { newLayoutSheet.open() }
    function openNewProfileSheet() { newProfileSheet.open() }

    Item {
        id: pages
        anchors.fill: parent
        anchors.margins: 1

        LayoutsPage {
            id: layoutsPage
            anchors.fill: parent
            models: popup.models
            visible: opacity > 0
            opacity: popup.viewMode === "layouts" ? 1 : 0
            Behavior on opacity { enabled: popup.animatePages; NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            onSaveLayoutRequested: newLayoutSheet.open()
            onSaveProfileRequested: newProfileSheet.open()
            onPageRequested: (page) => popup.viewMode = page
        }
        SubPage {
            id: settingsPage
            anchors.fill: parent
            title: qsTr("Settings")
            visible: opacity > 0
            opacity: popup.viewMode === "settings" ? 1 : 0
            Behavior on opacity { enabled: popup.animatePages; NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            onBack: popup.viewMode = "layouts"
            // Made each time the page is shown, so it reads the truth (the autostart entry) then.
            Loader {
                width: parent.width
                active: settingsPage.visible
                sourceComponent: SettingsPage { models: popup.models; width: parent ? parent.width : 0 }
            }
        }
        SubPage {
            id: schedulePage
            anchors.fill: parent
            title: qsTr("Schedule")
            visible: opacity > 0
            opacity: popup.viewMode === "schedule" ? 1 : 0
            Behavior on opacity { enabled: popup.animatePages; NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            onBack: popup.viewMode = "layouts"
            Loader {
                width: parent.width
                active: schedulePage.visible
                sourceComponent: SchedulePage { models: popup.models; width: parent ? parent.width : 0 }
            }
        }
    }

    // The sheets are made when first opened, so the first opening of the popup stays quick.
    Loader {
        id: newLayoutSheet
        anchors.fill: parent
        active: false
        function open() { active = true; item.open() }
        function close() { if (item) item.close() }
        sourceComponent: NewLayoutSheet {
            models: popup.models
            anchors.centerIn: parent
        }
    }
    Loader {
        id: newProfileSheet
        anchors.fill: parent
        active: false
        function open() { active = true; item.open() }
        function close() { if (item) item.close() }
        sourceComponent: NewProfileSheet {
            models: popup.models
            anchors.centerIn: parent
        }
    }
    Loader {
        id: messageSheet
        anchors.fill: parent
        active: false
        function open() { active = true; item.open() }
        function close() { if (item) item.close() }
        sourceComponent: MessageSheet {
            models: popup.models
            anchors.centerIn: parent
        }
    }
    Connections {
        target: popup.models.menu
        function onMessageChanged() {
            if (popup.models.menu.messageTitle.length > 0)
                messageSheet.open()
        }
    }
}
