#include "app/tray/TrayApplication.h"

#include "app/LayoutTransfer.h"
#include "app/commands/ErrorText.h"
#include "app/resident/Daemon.h"
#include "app/resident/DaemonService.h"
#include "app/resident/DaemonTriggers.h"
#include "app/resident/InterfaceService.h"
#include "app/resident/ResidentSession.h"
#include "app/resident/RunNotifications.h"
#include "app/resident/TerminationSignals.h"
#include "app/tray/AlertBox.h"
#include "app/tray/ColorSchemeFollower.h"
#include "app/tray/TrayIcon.h"
#include "displays/DisplayProfileManager.h"
#include "engine/LayoutEngine.h"
#include "engine/PermissionsManager.h"
#include "platform/OpenDesktop.h"
#include "platform/dbus/ColorSchemeWatch.h"
#include "platform/gnome/GnomePanelIcon.h"
#include "platform/gnome/GnomeSession.h"
#include "store/AppState.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Log.h"
#include "triggers/HotkeyManager.h"
#include "triggers/ScheduleManager.h"
#include "ui/DisplayState.h"
#include "ui/LayoutActions.h"
#include "ui/LayoutListModel.h"
#include "ui/PopupWindow.h"
#include "ui/QuickSwitcherManager.h"
#include "ui/UiModels.h"
#include "ui/UpdateChecker.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace tavorin {

namespace {

const QString logComponent = QStringLiteral("MenuBarDropdownView");

int failStart(const QString& message) {
    QTextStream(stderr) << "tavorin: " << errorSentence(message) << '\n';
    return 1;
}

// The desktop's own dialogs; the popup stays open behind them.
MenuDialogs desktopDialogs(std::function<PopupWindow*()> popup) {
    MenuDialogs dialogs;
    dialogs.chooseExportFile = [popup](const QString& suggestedName) {
        PopupWindow::KeepOpen keepOpen(popup());
        QString path = QFileDialog::getSaveFileName(nullptr, QObject::tr("Export Layouts"),
                                                    QDir::home().filePath(suggestedName),
                                                    QObject::tr("JSON files (*.json)"));
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".json");
        return path;
    };
    dialogs.chooseImportFile = [popup] {
        PopupWindow::KeepOpen keepOpen(popup());
        return QFileDialog::getOpenFileName(nullptr, QObject::tr("Choose a Tavorin export file"),
                                            QDir::homePath(), QObject::tr("JSON files (*.json)"));
    };
    dialogs.alert = [popup](const QString& title, const QString& message) {
        PopupWindow::KeepOpen keepOpen(popup());
        makeAlertBox(title, message)->exec();
    };
    return dialogs;
}

// The links open in the desktop's browser and mail program; the update check reads the feed the
// build names, if any.
SettingsServices settingsServices() {
    SettingsServices services;
    services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // At login the command starts, as it started this program: `tavorin` hands over its own
    // path as the program's name.
    if (const QFileInfo launcher(QCoreApplication::arguments().value(0));
        launcher.isAbsolute() && launcher.isExecutable())
        services.program = launcher.filePath();
    services.makeUpdateChecker = [] {
        UpdateChecker::Options options;
        options.feed = QUrl(QStringLiteral(TAVORIN_UPDATE_FEED_URL));
        options.currentVersion = QStringLiteral(TAVORIN_VERSION);
        return std::make_unique<UpdateChecker>(options);
    };
    return services;
}

} // namespace

int runTrayApplication() {
    LogSink::instance().setEchoToStandardError(true);
    QApplication::setQuitOnLastWindowClosed(false);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (ResidentSession::isRunning(bus)) {
        QString problem;
        switch (askRunningToShowPopup(bus, &problem)) {
        case ShowPopupResult::shown:
            return 0;
        case ShowPopupResult::noInterface:
            return failStart(QStringLiteral(
                "Tavorin runs for this user without an interface ('tavorin daemon'); stop it "
                "before starting the tray application"));
        case ShowPopupResult::noAnswer:
            return failStart(QStringLiteral("the running Tavorin did not answer - ") + problem);
        }
    }

    TerminationSignals termination;
    InterfaceService interfaceService;
    ResidentSession session(bus);
    // Before the event loop runs: the desktop's first answer is waited for here.
    if (const QString error = session.open(QCoro::waitFor(openDesktopSession()),
                                           {{interfaceObjectPath, &interfaceService}});
        !error.isEmpty())
        return failStart(error);
    session.start();
    Daemon& daemon = session.daemon();

    // Drawn in software: the popup is small, and this keeps memory low and the pictures the
    // same on every machine.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Light or dark as the desktop asks; the portal answers long before a first click.
    ColorSchemeWatch colorScheme(bus);
    followColorScheme(colorScheme);

    std::unique_ptr<PopupWindow> popup;
    const LayoutDocuments documents = layoutDocuments(daemon.appState());
    UiModels models(UiServices{
        daemon.appState(),
        daemon.engine(),
        daemon.permissions(),
        daemon.displays(),
        session.preferences(),
        [&session] { return session.triggers().hotkeyManager(); },
        [&session] { return &session.triggers().scheduleManager(); },
        MenuTransfers{
            [documents](const QString& path) {
                const TransferOutcome outcome = exportLayoutsToFile(documents, path, logComponent);
                return FileTransfer{outcome.ok, outcome.message, outcome.count};
            },
            [documents](const QString& path) {
                const TransferOutcome outcome =
                    importLayoutsFromFile(documents, path, logComponent);
                return FileTransfer{outcome.ok, outcome.message, outcome.count};
            },
        },
        desktopDialogs([&popup] { return popup.get(); }),
        settingsServices(),
    });
    // A layout the command line applies shows on its card as a press of the card's button does.
    session.service().setApplyRun([actions = models.actions()](Layout layout) {
        return actions->applyAskedElsewhere(std::move(layout));
    });
    // Schedules start two seconds in; until then the stored switch colours the footer.
    models.menu()->setSchedulesEnabled(session.preferences().boolean(prefkeys::schedulesEnabled));
    QObject::connect(&daemon, &Daemon::startupFinished, models.menu(), [&] {
        ScheduleManager& schedules = session.triggers().scheduleManager();
        models.menu()->setSchedulesEnabled(schedules.isEnabled());
        QObject::connect(&schedules, &ScheduleManager::isEnabledChanged, models.menu(),
                         [&] { models.menu()->setSchedulesEnabled(schedules.isEnabled()); });
    });

    // The popup is built the first time it is shown.
    const auto popupWindow = [&]() -> PopupWindow& {
        if (!popup) {
            popup = std::make_unique<PopupWindow>(models);
            for (const QQmlError& error : popup->errors())
                logLine(QStringLiteral("Tavorin: Interface error - ") + error.toString(),
                        LogPriority::error);
            QObject::connect(popup.get(), &PopupWindow::shown, &models,
                             [&] { models.displays()->refresh(); });
        }
        return *popup;
    };

    // A run started from the open popup keeps it open until the card has shown its result:
    // the windows it restores take the activation, which would otherwise close it at once.
    QSet<QString> heldRuns;
    QObject::connect(models.actions(), &LayoutActions::applyStarted, &models,
                     [&popup, &heldRuns](const QString& layoutId) {
                         if (popup && popup->isVisible() && popup->isActive() &&
                             !heldRuns.contains(layoutId)) {
                             heldRuns.insert(layoutId);
                             popup->holdOpenForRun();
                         }
                     });
    QObject::connect(models.actions(), &LayoutActions::applyFinished, &models,
                     [&popup, &heldRuns](const QString& layoutId) {
                         if (!popup || !heldRuns.remove(layoutId))
                             return;
                         QTimer::singleShot(LayoutActions::appliedConfirmationMs, popup.get(),
                                            [p = popup.get()] { p->releaseRunHold(); });
                     });

    // A run the open popup shows on its card needs no notification; one that ends after the
    // popup closed does.
    session.runNotifications().setShownByView([&popup, &models](const QUuid& layoutId) {
        return popup && popup->isVisible() && models.layouts()->isApplying(layoutId);
    });

    // The global combination (Super+Shift+L) summons the quick switcher.
    QuickSwitcherManager quickSwitcher(models);
    if (HotkeyManager* hotkeys = session.triggers().hotkeyManager())
        QObject::connect(hotkeys, &HotkeyManager::quickSwitcherToggleRequested, &quickSwitcher,
                         &QuickSwitcherManager::toggle);
    // The first press then shows a panel already made.
    QObject::connect(&daemon, &Daemon::startupFinished, &quickSwitcher,
                     &QuickSwitcherManager::prepare);

    TrayIcon tray;
    // GNOME has no tray: Tavorin's shell extension shows the icon in the top bar instead.
    std::unique_ptr<GnomePanelIcon> panelIcon;
    QObject::connect(&tray, &TrayIcon::toggleRequested,
                     [&](const QRect& anchor) { popupWindow().toggleAt(anchor); });
    QObject::connect(&tray, &TrayIcon::openRequested,
                     [&](const QRect& anchor) { popupWindow().showAt(anchor); });
    QObject::connect(&interfaceService, &InterfaceService::showPopupRequested, [&] {
        popupWindow().showAt(panelIcon ? panelIcon->anchor() : tray.anchor());
    });
    QObject::connect(&tray, &TrayIcon::quitRequested, qApp, &QCoreApplication::quit);
    QObject::connect(models.menu(), &MenuState::quitRequested, qApp, &QCoreApplication::quit);
    QObject::connect(&termination, &TerminationSignals::received, qApp, &QCoreApplication::quit);
    // The desktop session is ending: store everything while there is still time.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &daemon,
                     [&daemon] { daemon.saveForTermination(); });

    if (auto* gnome = dynamic_cast<GnomeSession*>(&session.desktop())) {
        panelIcon = std::make_unique<GnomePanelIcon>(gnome->bridge());
        QObject::connect(panelIcon.get(), &GnomePanelIcon::toggleRequested,
                         [&](const QRect& anchor) { popupWindow().toggleAt(anchor); });
        QObject::connect(panelIcon.get(), &GnomePanelIcon::openRequested,
                         [&](const QRect& anchor) { popupWindow().showAt(anchor); });
        QObject::connect(panelIcon.get(), &GnomePanelIcon::quitRequested, qApp,
                         &QCoreApplication::quit);
        // Shown again when the shell comes back: a new shell shows nothing of this process.
        QObject::connect(gnome, &DesktopSession::reconnected, panelIcon.get(), [&panelIcon] {
            panelIcon->show(QObject::tr("Open Tavorin"), QObject::tr("Quit"));
        });
    }
    if (panelIcon && panelIcon->show(QObject::tr("Open Tavorin"), QObject::tr("Quit")))
        logLine(QStringLiteral("Tavorin: Tray icon shown in GNOME Shell's top bar"));
    else if (tray.show())
        logLine(QStringLiteral("Tavorin: Tray icon shown"));
    else
        logLine(QStringLiteral("Tavorin: No system tray found; run 'tavorin' again to open the "
                               "popup"));

    const int status = QApplication::exec();
    // The interface goes before the models it draws.
    quickSwitcher.hide();
    popup.reset();
    session.saveAndClose();
    return status;
}

} // namespace tavorin
