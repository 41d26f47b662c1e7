// `tavorin undo`: puts the windows of the running Tavorin's last run back where they were.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runUndoCommand(CommandContext& context);

} // namespace tavorin
