// `tavorin config get|set`: the switches that have no control in the interface, stored under
// their preference keys.
//   auto-apply on|off               apply a recognised display profile's layout automatically
//   display-change-delay SECONDS    quiet time after display changes before they are looked at
#pragma once

#include "app/commands/Command.h"

namespace tavorin {

QCoro::Task<int> runConfigCommand(CommandContext& context);

} // namespace tavorin
