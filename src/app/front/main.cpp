// Entry point of the `tavorin` binary: the front program (HandOver.h). It answers what it
// can at once and hands everything else to the tray application or the command line.
#include "app/front/HandOver.h"
#include "app/front/QuickWindowList.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (tavorin::startsTrayApplication(argc, argv))
        return tavorin::execTrayApplication(argv);
    // Scripts ask for the version alone often; the answer is the one the command line gives.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("tavorin " TAVORIN_VERSION "\n", stdout);
        return 0;
    }
    if (const auto status = tavorin::listWindowsQuickly(argc, argv))
        return *status;
    return tavorin::execCommandLine(argv);
}
