// The interface over a resident Tavorin on a simulated desktop: seeded layouts, a laptop
// panel, a trusted session, and dialogs that answer what the test says and record alerts.
#pragma once

#include "app/SimResident.h"
#include "engine/LayoutEngine.h"
#include "engine/PermissionsManager.h"
#include "model/Layout.h"
#include "store/AppState.h"
#include "support/Clock.h"
#include "triggers/ScheduleManager.h"
#include "ui/UiModels.h"
#include "ui/UpdateChecker.h"

#include <QFile>
#include <QTimeZone>

#include <memory>

namespace tavorin::test {

// One call of the dialogs' alert, kept in arrival order in UiFixture::alerts so a test can check
// what was shown, or that nothing was.
struct Alert {
    QString title;
    QString message;
};

// Builds a saved window for seeded layouts: each call gets a fresh id, the bundle id is the name
// after "org.example." (the form the tests exclude by), the title is the name plus " window", and
// the window sits on display 1, the laptop panel's only id.
inline WindowInfo savedWindow(const QString& app, const QRectF& frame, qint64 z,
                              bool minimized = false) {
    WindowInfo w;
    w.id = QUuid::createUuid();
    w.appBundleId = QStringLiteral("org.example.") + app;
    w.appName = app;
    w.windowTitle = app + QStringLiteral(" window");
    w.frame = frame;
    w.displayId = 1;
    w.zIndex = z;
    w.isMinimized = minimized;
    return w;
}

// A SimResident, started with the given layouts, whose view models get test doubles: file dialogs
// answer nextPath, alerts and opened links are recorded, and schedules only note which layout they
// would apply.
struct UiFixture : SimResident {
    std::unique_ptr<ScheduleManager> scheduleManager; // made when first asked for, as the session's
    QStringList scheduledLayouts;                     // the layouts the schedules applied, in order
    std::unique_ptr<UiModels> models;
    QString nextPath; // what the next file dialog answers; empty: cancelled
    QList<Alert> alerts;
    QList<QUrl> openedUrls;            // what the settings page's links opened
    UpdateChecker::Options updateFeed; // the settings page's update check; no feed by default
    QString desktopNote;               // the settings page's line on the desktop; none by default

    explicit UiFixture(const std::vector<Layout>& seeded = {}, bool trusted = true)
        : SimResident(seeded, trusted) {
        daemon->start();
        // The engine's waits are scaled to a hundredth so that applying, undoing and capturing
        // finish within the QTRY polling the tests rely on.
        daemon->engine().setWaitScale(0.01);
        MenuDialogs dialogs;
        // Both file dialogs answer whatever nextPath holds at the moment they are asked, so a test
        // sets it just before exporting or importing; the export dialog's argument is ignored.
        dialogs.chooseExportFile = [this](const QString&) { return nextPath; };
        dialogs.chooseImportFile = [this] { return nextPath; };
        dialogs.alert = [this](const QString& title, const QString& message) {
            alerts.append({title, message});
        };
        MenuTransfers transfers;
        // Exporting writes no file here and only reports success with the path, so a test that
        // wants to import an exported document must write that file itself.
        transfers.exportTo = [](const QString& path) {
            return FileTransfer{true, QStringLiteral("exported to ") + path};
        };
        // Importing does read the file and hands its bytes to the store; an unopenable file and a
        // document the store rejects both report a message starting "Failed to import: ".
        transfers.importFrom = [this](const QString& path) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return FileTransfer{false,
                                    QStringLiteral("Failed to import: ") + file.errorString()};
            const LayoutsImport result = daemon->appState().importLayouts(file.readAll());
            return result.ok
                       ? FileTransfer{true, QStringLiteral("Layouts imported successfully.")}
                       : FileTransfer{false, QStringLiteral("Failed to import: ") + result.error};
        };
        // The schedules are handed over as a function, so the ScheduleManager is built only when
        // the models first ask for it.
        models = std::make_unique<UiModels>(UiServices{daemon->appState(),
                                                       daemon->engine(),
                                                       daemon->permissions(),
                                                       daemon->displays(),
                                                       *preferences,
                                                       {},
                                                       [this] { return schedules(); },
                                                       std::move(transfers),
                                                       std::move(dialogs),
                                                       settingsServices()});
    }

    AppState& store() { return daemon->appState(); }

    // The schedules on the fixture's clock; applying records the layout's name.
    ScheduleManager* schedules() {
        // Built once and then reused; its apply callback only appends the layout's name to
        // scheduledLayouts and finishes at once, moving no window.
        if (!scheduleManager)
            scheduleManager = std::make_unique<ScheduleManager>(
                *preferences, layoutAccess(store()), clock, [this](Layout layout) -> QCoro::Task<> {
                    scheduledLayouts << layout.name;
                    co_return;
                });
        return scheduleManager.get();
    }

    // Each function captures the fixture, so opened links land in openedUrls, every update checker
    // is built from updateFeed as it stands when the check is made, and today's date is read from
    // the fixture's clock at each call.
    SettingsServices settingsServices() {
        return {[this](const QUrl& url) { openedUrls.append(url); },
                [this] { return std::make_unique<UpdateChecker>(updateFeed); },
                [this] { return clock.now().date(); },
                {},
                desktopNote};
    }
};

// Three layouts of two or three applications each, on the laptop panel.
inline std::vector<Layout> threeLayouts() {
    // A fixed clock gives every seeded layout the same timestamps on each run.
    ManualClock clock(QDateTime(QDate(2026, 5, 4), QTime(8, 0), QTimeZone::utc()));
    MonitorConfiguration laptop;
    laptop.displayCount = 1;
    laptop.displayIds = {1};
    laptop.description = QStringLiteral("Built-in Display");
    laptop.displayResolutions = std::vector<DisplayResolution>{{1512, 982}};
    laptop.displayNames = QStringList{QStringLiteral("Built-in Display")};
    // Coding fills the panel with three applications, Meetings has two side by side, and Reading
    // keeps a minimised Mail window; Browser appears in both Coding and Reading.
    return {
        Layout::make(QStringLiteral("Coding"), QStringLiteral("curlybraces"), laptop,
                     {savedWindow(QStringLiteral("Editor"), QRectF(0, 25, 900, 957), 0),
                      savedWindow(QStringLiteral("Terminal"), QRectF(900, 25, 612, 500), 1),
                      savedWindow(QStringLiteral("Browser"), QRectF(900, 525, 612, 457), 2)},
                     clock),
        Layout::make(QStringLiteral("Meetings"), QStringLiteral("video.fill"), laptop,
                     {savedWindow(QStringLiteral("Video"), QRectF(100, 100, 1000, 700), 0),
                      savedWindow(QStringLiteral("Notes"), QRectF(1100, 100, 400, 700), 1)},
                     clock),
        Layout::make(QStringLiteral("Reading"), QStringLiteral("tv.fill"), laptop,
                     {savedWindow(QStringLiteral("Browser"), QRectF(200, 40, 1100, 900), 0),
                      savedWindow(QStringLiteral("Mail"), QRectF(0, 0, 700, 500), 1, true)},
                     clock),
    };
}

} // namespace tavorin::test
