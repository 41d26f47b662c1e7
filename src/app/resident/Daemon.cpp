/*
 * Runs the resident start-up and shutdown. start builds the stores in dependency order: AppState
 * first, because the engine keeps a pointer to it; then the permission manager, which
 * announceSetupOnce reads; then the display manager, whose callbacks reach appState_ and engine_
 * through this. It then watches the preferences file, checks permissions, and queues three delayed
 * steps on the event loop. The destructor releases the four members in the reverse of that order.
 * saveForTermination tests each member before using it, so it can be called before start has run.
 */
#include "app/resident/Daemon.h"

#include "app/LaunchSetting.h"
#include "displays/DisplayProfileManager.h"
#include "engine/LayoutEngine.h"
#include "engine/PermissionsManager.h"
#include "platform/ScreenSource.h"
#include "store/AppState.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "store/PreferencesWatcher.h"
#include "support/Log.h"

#include <QTimer>

namespace tavorin {

Daemon::Daemon(Services services, QObject* parent) : QObject(parent), services_(services) {}

// The remaining resets follow the reverse of creation, so appState_ outlives the engine that
// points at it.
Daemon::~Daemon() {
    // The display manager's pending work may still reach the engine: it goes first.
    displays_.reset();
    permissions_.reset();
    engine_.reset();
    appState_.reset();
}

void Daemon::start() {
    logLine(QStringLiteral("Tavorin: App launched"));

    // The same Preferences and Clock objects that Services holds are passed on to every member
    // built here.
    appState_ = std::make_unique<AppState>(*services_.preferences, *services_.clock);
    engine_ = std::make_unique<LayoutEngine>(services_.platform, appState_.get(), *services_.clock);
    followLaunchSetting(*engine_, *services_.preferences);
    permissions_ = std::make_unique<PermissionsManager>(services_.platform);
    announceSetupOnce();
    // The two callbacks capture this, which is why the destructor resets displays_ before the
    // members they read.
    displays_ = std::make_unique<DisplayProfileManager>(DisplayProfileManager::Services{
        *services_.preferences,
        *services_.platform.screens,
        services_.displayEvents,
        services_.notifier,
        *services_.clock,
        [this](const QUuid& id) { return appState_->layoutWithId(id); },
        [this](Layout layout) { return engine_->applyLayout(std::move(layout), true); },
    });

    // Lists another process stored meanwhile are read again, this process's unsaved changes
    // on top, so they are shown and acted on without waiting for this process's next save.
    auto* watcher = new PreferencesWatcher(services_.preferences->filePath(), this);
    // The watcher is a child of this Daemon and is deleted with it.
    connect(watcher, &PreferencesWatcher::changed, this, [this] {
        appState_->reloadLayouts();
        displays_->reloadProfiles();
    });

    permissions_->checkPermission();

    // With this as the context object, a timer whose Daemon is already destroyed never calls its
    // lambda.
    QTimer::singleShot(hotkeysDelayMs, Qt::PreciseTimer, this, [this] {
        if (hooks_.registerHotkeys)
            hooks_.registerHotkeys();
    });
    QTimer::singleShot(displayDetectionDelayMs, Qt::PreciseTimer, this, [this] {
        displays_->performInitialDetection();
        logLine(QStringLiteral("Tavorin: Display profile monitoring initialized"));
    });
    // startupFinished is emitted even when no schedule hook is set.
    QTimer::singleShot(schedulesDelayMs, Qt::PreciseTimer, this, [this] {
        if (hooks_.startSchedules) {
            hooks_.startSchedules();
            logLine(QStringLiteral("Tavorin: Schedule manager initialized"));
        }
        Q_EMIT startupFinished();
    });
}

void Daemon::announceSetupOnce() {
    const QString notice = permissions_->desktopAccess().setupNotice;
    Preferences& preferences = *services_.preferences;
    // Nothing happens when there is no notice or the preference says it was shown. The flag is set
    // only after the popup, so it persists across runs.
    if (notice.isEmpty() || preferences.boolean(prefkeys::setupNoticeShown))
        return;
    logLine(QStringLiteral("Tavorin: ") + notice);
    permissions_->showSetupNotice(notice);
    preferences.setBoolean(prefkeys::setupNoticeShown, true);
}

void Daemon::saveForTermination() {
    // The last chance to store: worth waiting a little for a lock another process holds.
    services_.preferences->setLockWaitMs(Preferences::commandLockWaitMs);
    // These stores are null until start runs.
    if (appState_) {
        appState_->saveLayouts();
        appState_->saveRecent();
    }
    if (displays_)
        displays_->saveProfiles();
    if (hooks_.saveSchedules)
        hooks_.saveSchedules();
}

} // namespace tavorin
