#include "app/cli/TrayLaunch.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavorin {

namespace {

std::string ownPath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

} // namespace

int execTrayApplication(char** argv) {
    const std::string self = ownPath();
    if (self.empty()) {
        std::fprintf(stderr,
                     "tavorin: cannot start the tray application (cannot find this "
                     "program: %s)\n",
                     std::strerror(errno));
        return 1;
    }
    // Where the installation puts it relative to this program; the build folder mirrors it.
    const std::string tray =
        self.substr(0, self.rfind('/') + 1) + TAVORIN_TRAY_PATH_FROM_COMMAND_LINE;
    std::vector<char*> arguments{const_cast<char*>(self.c_str())};
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::execv(tray.c_str(), arguments.data());
    std::fprintf(stderr, "tavorin: cannot start the tray application (%s: %s)\n", tray.c_str(),
                 std::strerror(errno));
    return 1;
}

} // namespace tavorin
