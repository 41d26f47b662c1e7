// Entry point of the `tavorin` binary: the tray application without a command, the command
// line with one. The application object is chosen here, once: the tray needs widgets.
#include "app/CommandLine.h"
#include "app/StartupNotification.h"
#include "app/TrayApplication.h"
#include "platform/xdg/SandboxedApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

namespace {

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("tavorin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVORIN_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brontel.com"));
}

} // namespace

int main(int argc, char** argv) {
    // Flatpak and Snap applications are found and launched through their exported entries,
    // also in sessions that do not list the export folders.
    tavorin::addSandboxExportsToDataDirs();
    if (tavorin::startsTrayApplication(argc, argv)) {
        if (const QString problem = tavorin::displayProblem(); !problem.isEmpty()) {
            QTextStream(stderr) << "tavorin: " << problem << '\n';
            return 1;
        }
        const QByteArray startupId = tavorin::launcherStartupId();
        // Qt looks for an X server unless the session says it is Wayland's. The choice is
        // Tavorin's own: the applications it launches do not inherit it.
        const bool waylandOnly = qEnvironmentVariableIsEmpty("DISPLAY") &&
                                 qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
        if (waylandOnly)
            qputenv("QT_QPA_PLATFORM", "wayland");
        QApplication app(argc, argv);
        if (waylandOnly)
            qunsetenv("QT_QPA_PLATFORM");
        // Tavorin is up once its application object is: the launcher may stop showing it as
        // starting, whether or not a window of it ever maps.
        tavorin::completeStartupNotification(startupId);
        nameApplication();
        QGuiApplication::setDesktopFileName(QStringLiteral("com.brontel.Tavorin"));
        return tavorin::runTrayApplication();
    }
    QCoreApplication app(argc, argv);
    nameApplication();
    return tavorin::runCommandLine(QCoreApplication::arguments());
}
