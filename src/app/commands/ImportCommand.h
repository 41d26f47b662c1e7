// `tavorin import FILE`: what the menu's import does, with the same messages.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runImportCommand(CommandContext& context);

} // namespace tavorin
