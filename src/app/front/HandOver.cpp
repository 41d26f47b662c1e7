/*
 * Decides whether the front program becomes the tray application, and replaces this process with
 * the tray or command-line program found beside its own executable. Both exec paths share
 * execBeside, which returns only after a failure has been printed.
 */
#include "app/front/HandOver.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavorin {

namespace {

// readlink does not add a terminator, so the returned length bounds the string; a failed or empty
// read yields an empty path.
std::string ownPath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// `program` is where the installation puts it relative to this program; the build folder
// mirrors that.
int execBeside(const char* program, const char* what, char** argv) {
    const std::string self = ownPath();
    if (self.empty()) {
        std::fprintf(stderr, "tavorin: cannot start %s (cannot find this program: %s)\n", what,
                     std::strerror(errno));
        return 1;
    }
    // The program path is joined to this executable's folder with its trailing slash kept:
    // /opt/t/bin/front and program x give /opt/t/bin/x.
    const std::string path = self.substr(0, self.rfind('/') + 1) + program;
    // argv[0] becomes this program's absolute path, the other arguments pass on unchanged, and the
    // list ends with the null execv needs.
    std::vector<char*> arguments{const_cast<char*>(self.c_str())};
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::execv(path.c_str(), arguments.data());
    std::fprintf(stderr, "tavorin: cannot start %s (%s: %s)\n", what, path.c_str(),
                 std::strerror(errno));
    return 1;
}

} // namespace

bool startsTrayApplication(int argc, char** argv) {
    // With no arguments the tray starts; --verbose, even repeated, still starts it, and any other
    // argument goes to the command line.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") != 0)
            return false;
    }
    return true;
}

int execTrayApplication(char** argv) {
    return execBeside(TAVORIN_TRAY_PATH_FROM_FRONT, "the tray application", argv);
}

int execCommandLine(char** argv) {
    return execBeside(TAVORIN_COMMANDS_PATH_FROM_FRONT, "the command line", argv);
}

} // namespace tavorin
