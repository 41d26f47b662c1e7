// `tavorin quit`: ends the running Tavorin (the tray application or `tavorin daemon`) as
// SIGTERM does, storing everything first; the desktop entry's Quit action runs it.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runQuitCommand(CommandContext& context);

} // namespace tavorin
