// `tavorin schedules`: list the schedules with their state, add and remove them, and switch
// the feature on or off.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runSchedulesCommand(CommandContext& context);

} // namespace tavorin
