// `tavorin layouts`: the saved layouts with their windows, applications and hotkeys.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runLayoutsCommand(CommandContext& context);

} // namespace tavorin
