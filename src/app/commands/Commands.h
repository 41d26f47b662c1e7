// The table of `tavorin` subcommands, in the order `tavorin --help` lists them.
#pragma once

#include "app/commands/Command.h"

#include <vector>

namespace tavorin {

const std::vector<Command>& commands();
const Command* findCommand(const QString& name);

} // namespace tavorin
