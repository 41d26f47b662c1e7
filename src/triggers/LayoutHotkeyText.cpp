/*
 * Builds the text from the stored modifiers and key code, never from the label.
 */
#include "triggers/LayoutHotkeyText.h"

#include "triggers/KeyCombination.h"

namespace tavorin {

QString heldHotkeyText(const Layout& layout) {
    // Both parts must be set; either one missing gives empty text.
    if (!layout.hotkeyModifiers || !layout.hotkeyKeyCode)
        return {};
    return hotkeyDisplayString(*layout.hotkeyModifiers, *layout.hotkeyKeyCode);
}

} // namespace tavorin
