// `tavorin displays`: the displays connected now, as a fingerprint, and the saved profile they
// match with its confidence.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runDisplaysCommand(CommandContext& context);

} // namespace tavorin
