// `tavorin` is a small front program. Without a command it becomes the tray application;
// with one it becomes the command line, unless it can answer at once (the version, the
// window list on X11). Both are programs of their own beside it, so a command loads none of
// the interface's libraries and a quick answer loads neither D-Bus nor GIO.
#pragma once

namespace tavorin {

// Whether these arguments start the tray application: no command, at most --verbose.
bool startsTrayApplication(int argc, char** argv);

// Replace this process with the tray application or the command line, with the same
// arguments and environment except the program's name, which becomes this program's absolute
// path (the command the tray application registers for starting at login, and the name
// messages give). Return only when they cannot: the exit status, after a message.
int execTrayApplication(char** argv);
int execCommandLine(char** argv);

} // namespace tavorin
