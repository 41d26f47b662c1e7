// `tavorin profiles`: the saved display profiles; `tavorin profiles save [NAME] [--layout
// LAYOUT]` saves the displays connected now as a profile.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runProfilesCommand(CommandContext& context);

} // namespace tavorin
