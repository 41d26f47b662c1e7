// `tavorin windows`: the live windows as capture sees them.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runWindowsCommand(CommandContext& context);

} // namespace tavorin
