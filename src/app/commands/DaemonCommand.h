// `tavorin daemon`: the resident part of Tavorin without an interface. It owns the stores
// while it runs and serves them on the session bus (com.brontel.Tavorin); one per user.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runDaemonCommand(CommandContext& context);

} // namespace tavorin
