// `tavorin hotkey LAYOUT COMBINATION|--clear`: sets or clears a layout's hotkey as the layout
// card does; a running Tavorin takes the change at once.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runHotkeyCommand(CommandContext& context);

} // namespace tavorin
