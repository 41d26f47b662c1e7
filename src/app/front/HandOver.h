// `tavorin` without a command is the tray application, a program of its own: the commands then
// load none of the interface's libraries.
#pragma once

namespace tavorin {

// Replaces this process with the tray application, with the same arguments and environment
// except the program's name, which becomes this program's absolute path (the command the
// tray application registers for starting at login). Returns only when it cannot: the exit
// status, after a message.
int execTrayApplication(char** argv);

} // namespace tavorin
