// `tavorin apply NAME|ID`: puts a saved layout's windows back, launching missing applications.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runApplyCommand(CommandContext& context);

} // namespace tavorin
