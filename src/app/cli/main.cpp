// Entry point of the command line, `tavorin` with a command (the front program, front/main.cpp,
// hands it over): needs neither widgets nor QML.
#include "app/cli/ApplicationNames.h"
#include "app/cli/CommandLine.h"
#include "platform/xdg/SandboxedApplication.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // Flatpak and Snap applications are found and launched through their exported entries,
    // also in sessions that do not list the export folders.
    tavorin::addSandboxExportsToDataDirs();
    QCoreApplication app(argc, argv);
    tavorin::setApplicationNames();
    return tavorin::runCommandLine(QCoreApplication::arguments());
}
