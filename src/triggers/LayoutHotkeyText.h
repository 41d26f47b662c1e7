// The text of the combination a layout really holds. An imported file's stored label is
// written by whoever made the file and may name another combination than its modifiers and
// key, so views and listings show this instead and leave the label as the stored form.
#pragma once

#include "model/Layout.h"

#include <QString>

namespace tavorin {

// Empty when the layout holds no combination.
QString heldHotkeyText(const Layout& layout);

} // namespace tavorin
