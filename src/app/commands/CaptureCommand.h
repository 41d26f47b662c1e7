// `tavorin capture NAME [--icon ICON]`: saves the current windows as a new layout.
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runCaptureCommand(CommandContext& context);

} // namespace tavorin
