import QtQuick

// Scrolls a list or page so that the control holding the keyboard focus inside it stays in
// view: tabbing into an expanded card near the bottom must not leave the focus out of sight.
QtObject {
    id: keeper
    required property Flickable flickable
    // Room left around the focused control, so its focus ring shows whole.
    property real margin: 4

    function contains(item) {
        for (let node = item; node; node = node.parent) {
            if (node === flickable.contentItem)
                return true
        }
        return false
    }
    // Brings `item` (inside the flickable) into view, moving as little as possible.
    function reveal(item) {
        if (!item || !contains(item) || flickable.height <= 0)
            return
        const area = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
        const top = flickable.contentY
        const bottom = top + flickable.height
        let target = top
        if (area.y + area.height + margin > bottom)
            target = area.y + area.height + margin - flickable.height
        if (area.y - margin < target)
            target = area.y - margin
        const lowest = flickable.originY
        const highest = flickable.originY + Math.max(0, flickable.contentHeight - flickable.height)
        target = Math.max(lowest, Math.min(highest, target))
        if (target !== top)
            flickable.contentY = target
    }
    function revealFocus() {
        if (flickable.Window.window)
            reveal(flickable.Window.window.activeFocusItem)
    }

    readonly property Connections focusWatch: Connections {
        target: keeper.flickable.Window.window
        function onActiveFocusItemChanged() { keeper.revealFocus() }
    }
}
