// `tavorin doctor`: which desktop Tavorin works with here and what it can do there.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runDoctorCommand(CommandContext& context);

} // namespace tavorin
