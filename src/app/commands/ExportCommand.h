// `tavorin export FILE`: what the menu's export does, with the same messages.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runExportCommand(CommandContext& context);

} // namespace tavorin
