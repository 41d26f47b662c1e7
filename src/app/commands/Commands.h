// The table of `tavorin` subcommands, in the order `tavorin --help` lists them, with each
// one's help: the one source of `--help`, the manual page and the shell completions.
#pragma once

#include "app/commands/Command.h"

#include <vector>

namespace tavorin {

const std::vector<Command>& commands();
const Command* findCommand(const QString& name);

// The line `tavorin --help` opens with.
QString applicationDescription();
// The options before the command: --help, --version and --verbose.
const QList<CommandOption>& globalOptions();
// The options every command takes: --help and --verbose.
const QList<CommandOption>& commonCommandOptions();

} // namespace tavorin
