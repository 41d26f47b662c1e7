/*
 * Fills one GuiServices record with Qt-backed callbacks and hands it to setGuiServices, so shared
 * code can follow screens and activation, open links and beep without touching Qt itself. Each
 * watcher ties its connections to the caller's context object, so they end when that object is
 * destroyed.
 */
#include "app/tray/TrayGuiServices.h"

#include "platform/GuiServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>

namespace tavorin {

void installTrayGuiServices() {
    GuiServices services;
    // Each screen present now is watched for geometry changes. Additions, removals and a new
    // primary screen are watched as well.
    services.watchScreens = [](QObject* context, std::function<void()> changed) {
        const auto watch = [context, changed](QScreen* screen) {
            QObject::connect(screen, &QScreen::geometryChanged, context, changed);
        };
        for (QScreen* screen : QGuiApplication::screens())
            watch(screen);
        auto* application = qGuiApp;
        // A newly added screen gets its own geometry watch, and changed runs once at once because
        // the set of screens itself changed.
        QObject::connect(application, &QGuiApplication::screenAdded, context,
                         [watch, changed](QScreen* screen) {
                             watch(screen);
                             changed();
                         });
        QObject::connect(application, &QGuiApplication::screenRemoved, context, changed);
        QObject::connect(application, &QGuiApplication::primaryScreenChanged, context, changed);
    };
    services.watchActivation = [](QObject* context, std::function<void()> activated) {
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, context,
                         [activated](Qt::ApplicationState state) {
                             // Only a switch to active calls back; becoming inactive, hidden or
                             // suspended does not.
                             if (state == Qt::ApplicationActive)
                                 activated();
                         });
    };
    services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    services.beep = [] { QApplication::beep(); };
    setGuiServices(std::move(services));
}

} // namespace tavorin
