// Entry point of the tray application, which `tavorin` without a command starts in its place.
// The application object is made here, once: the tray needs widgets.
#include "app/cli/ApplicationNames.h"
#include "app/cli/CommandLine.h"
#include "app/tray/StartupNotification.h"
#include "app/tray/TrayApplication.h"
#include "app/tray/TrayGuiServices.h"
#include "platform/xdg/SandboxedApplication.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    // Flatpak and Snap applications are found and launched through their exported entries,
    // also in sessions that do not list the export folders.
    tavorin::addSandboxExportsToDataDirs();
    if (const QString problem = tavorin::displayProblem(); !problem.isEmpty()) {
        QTextStream(stderr) << "tavorin: " << problem << '\n';
        return 1;
    }
    const QByteArray startupId = tavorin::launcherStartupId();
    // Qt looks for an X server unless the session says it is Wayland's. The choice is
    // Tavorin's own: the applications it launches do not inherit it.
    const bool waylandOnly =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (waylandOnly)
        qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication app(argc, argv);
    if (waylandOnly)
        qunsetenv("QT_QPA_PLATFORM");
    // Tavorin is up once its application object is: the launcher may stop showing it as
    // starting, whether or not a window of it ever maps.
    tavorin::completeStartupNotification(startupId);
    tavorin::installTrayGuiServices();
    tavorin::setApplicationNames();
    QGuiApplication::setDesktopFileName(QStringLiteral("com.brontel.Tavorin"));
    return tavorin::runTrayApplication();
}
