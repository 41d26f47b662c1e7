// The `tavorin` command line: global options, then a subcommand from the table in
// commands/Commands.cpp with its own options.
#pragma once

#include <QString>
#include <QStringList>

namespace tavorin {

// `arguments` as QCoreApplication::arguments() gives them, the program first. Returns the
// process exit status. Needs a QCoreApplication; runs the event loop while the command works.
int runCommandLine(const QStringList& arguments);

// Why the tray application cannot show itself here (no X display and no Wayland compositor),
// or empty.
QString displayProblem();

} // namespace tavorin
