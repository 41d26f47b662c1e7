// Completion scripts for bash, zsh and fish, written from the command table: the commands,
// each one's options (and their values where the table lists them), its fixed words by
// position (such as `schedules add`), and file names where it takes a file.
#pragma once

#include <QString>

namespace tavorin {

QString bashCompletion();
QString zshCompletion();
QString fishCompletion();

} // namespace tavorin
