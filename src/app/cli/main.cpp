// Entry point of the `tavorin` binary: the command line, which needs neither widgets nor
// QML. Without a command it becomes the tray application (tray/TrayMain.cpp).
#include "app/cli/ApplicationNames.h"
#include "app/cli/CommandLine.h"
#include "app/cli/TrayLaunch.h"
#include "platform/xdg/SandboxedApplication.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (tavorin::startsTrayApplication(argc, argv))
        return tavorin::execTrayApplication(argv);
    // Scripts ask for the version alone often; the answer is the one the parser gives, before
    // Qt starts.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("tavorin " TAVORIN_VERSION "\n", stdout);
        return 0;
    }
    // Flatpak and Snap applications are found and launched through their exported entries,
    // also in sessions that do not list the export folders.
    tavorin::addSandboxExportsToDataDirs();
    QCoreApplication app(argc, argv);
    tavorin::setApplicationNames();
    return tavorin::runCommandLine(QCoreApplication::arguments());
}
