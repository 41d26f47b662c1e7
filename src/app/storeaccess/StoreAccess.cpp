/*
 * Builds the local store access, which works on the preferences file through an AppState made on
 * first use and through stored lists loaded per call, and picks which access a command gets.
 * openStoreAccess tries a daemon on this session bus first, then a resident owner recorded by the
 * lock at its own bus address, and falls back to the file only when neither exists. A recorded
 * owner that cannot be reached yields an access that refuses everything. Several local reads and
 * changes first check that the preferences file is readable, then the list in question, and report
 * either failure as one sentence for the user.
 */
#include "app/storeaccess/StoreAccess.h"

#include "app/commands/LayoutArgument.h"
#include "app/commands/LayoutListing.h"
#include "app/resident/ResidentLock.h"
#include "app/storeaccess/DaemonStoreAccess.h"
#include "app/storeaccess/UnreachableStoreAccess.h"
#include "displays/DisplayProfileManager.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "store/StoredList.h"
#include "support/Clock.h"

namespace tavorin {

// Checks layoutsProblem before calling layouts(), so a subclass supplying those two gets the
// listing as well; the qualified name calls the free function, not this method.
std::optional<QJsonArray> StoreAccess::layoutListing(QString* problem) {
    if (QString unreadable = layoutsProblem(); !unreadable.isEmpty()) {
        *problem = std::move(unreadable);
        return std::nullopt;
    }
    return tavorin::layoutListing(layouts());
}

// Only the Preferences is made here; AppState waits for appState().
LocalStoreAccess::LocalStoreAccess(const QString& preferencesPath, const Clock& clock)
    : prefs_(std::make_unique<Preferences>(preferencesPath)), clock_(clock) {}

LocalStoreAccess::~LocalStoreAccess() = default;

// Built on the first call, so commands that never touch layouts skip loading them and the logging
// that comes with it.
AppState& LocalStoreAccess::appState() {
    if (!appState_)
        appState_ = std::make_unique<AppState>(*prefs_, clock_);
    return *appState_;
}

std::vector<Layout> LocalStoreAccess::layouts() {
    return appState().layouts();
}

QString preferencesFileProblem(const Preferences& preferences) {
    const QString error = preferences.readError();
    if (error.isEmpty())
        return {};
    return QStringLiteral("the preferences file %1 cannot be read - %2")
        .arg(preferences.filePath(), error);
}

QString LocalStoreAccess::fileProblem() {
    return preferencesFileProblem(*prefs_);
}

// Takes the notice, so a second call after a non-empty one returns nothing unless the preferences
// have set aside another file.
QStringList LocalStoreAccess::takeNotices() {
    const QString setAside = prefs_->takeSetAsideNotice();
    if (setAside.isEmpty())
        return {};
    return {QStringLiteral("the preferences file could not be read; it was moved to %1 and "
                           "Tavorin started with empty settings")
                .arg(setAside)};
}

// The file problem comes first because AppState loads from that file; calling appState() here also
// causes that first load.
QString LocalStoreAccess::layoutsProblem() {
    if (const QString problem = fileProblem(); !problem.isEmpty())
        return problem;
    AppState& state = appState();
    if (state.loadError().isEmpty())
        return {};
    QString problem = QStringLiteral("the stored layouts could not be read - ") + state.loadError();
    if (!state.unreadableCopyPath().isEmpty())
        problem += QStringLiteral("; a copy of them is kept at ") + state.unreadableCopyPath();
    return problem;
}

StoreResult LocalStoreAccess::addLayout(const Layout& layout) {
    // Refused before AppState is touched, so the layout is neither added in memory nor saved.
    if (const QString problem = fileProblem(); !problem.isEmpty())
        return StoreResult::failed(problem);
    appState().addLayout(layout);
    if (!appState().saveLayouts())
        return StoreResult::failed(appState().lastSaveError());
    return StoreResult::done();
}

LayoutsImport LocalStoreAccess::importLayouts(const QByteArray& document) {
    AppState& state = appState();
    const LayoutsImport imported = state.importLayouts(document);
    // Anything that did not end waiting for the lock is passed on unchanged.
    if (!imported.waitsForLock)
        return imported;
    // The command ends before the lock is let go, so nothing stores the layouts later.
    state.takeBack(state.lastChange(), QStringLiteral("%1 imported layouts").arg(imported.count));
    // Reported as nothing added with a count of 0, after the import was taken back.
    return {false, 0, QStringLiteral("the layouts were not added - ") + state.lastSaveError()};
}

std::optional<QByteArray> LocalStoreAccess::exportLayouts() {
    return appState().exportLayouts();
}

std::optional<std::vector<DisplayProfile>> LocalStoreAccess::profiles(QString* problem) {
    if (const QString unreadable = fileProblem(); !unreadable.isEmpty()) {
        *problem = unreadable;
        return std::nullopt;
    }
    StoredList<DisplayProfile> list(*prefs_, displayProfilesFormat());
    list.load();
    // Same wording as the schedules: the load error, then where the unreadable data was copied, if
    // anywhere.
    if (!list.loadError().isEmpty()) {
        *problem =
            QStringLiteral("the stored display profiles could not be read - ") + list.loadError();
        if (!list.unreadableCopyPath().isEmpty())
            *problem += QStringLiteral("; a copy of them is kept at ") + list.unreadableCopyPath();
        return std::nullopt;
    }
    return list.items();
}

std::optional<DisplayProfile>
LocalStoreAccess::saveProfile(const QString& name, const QString& layout, QString* problem) {
    std::optional<QUuid> layoutId;
    if (!layout.isEmpty()) {
        // Resolves the name or id against the stored layouts; when nothing matches, `problem` is
        // filled and no profile is made.
        const std::optional<Layout> found = layoutFromArgument(layouts(), layout, problem);
        if (!found)
            return std::nullopt;
        layoutId = found->id;
    }
    // Checked after the layout, so a wrong layout argument is reported even when there is no
    // desktop.
    if (!screens_) {
        *problem = QStringLiteral("the displays cannot be read - no desktop");
        return std::nullopt;
    }
    // Two null services and an apply callback that does nothing: this manager only creates and
    // saves a profile and never applies a layout.
    DisplayProfileManager manager(DisplayProfileManager::Services{
        *prefs_,
        *screens_,
        nullptr,
        nullptr,
        clock_,
        [this](const QUuid& id) { return appState().layoutWithId(id); },
        [](Layout) -> QCoro::Task<> { co_return; },
    });
    // A profiles list that cannot be read is not saved over.
    if (const QString unreadable = manager.profilesProblem(); !unreadable.isEmpty()) {
        *problem = unreadable;
        return std::nullopt;
    }
    // An empty name becomes none, so the manager picks the suggested name.
    const DisplayProfile profile = manager.createProfile(
        name.isEmpty() ? std::nullopt : std::optional<QString>(name), layoutId);
    if (!manager.saveProfiles()) {
        *problem = QStringLiteral("the profile could not be stored - ") + manager.lastSaveError();
        return std::nullopt;
    }
    return profile;
}

bool LocalStoreAccess::setAutoApply(bool enabled, QString* problem) {
    if (prefs_->setBoolean(prefkeys::autoApplyEnabled, enabled))
        return true;
    *problem = QStringLiteral("the setting could not be stored - ") + prefs_->lastWriteError();
    return false;
}

std::unique_ptr<StoreAccess> openStoreAccess() {
    if (std::unique_ptr<StoreAccess> daemon = DaemonStoreAccess::connectToRunningDaemon())
        return daemon;
    // A resident owner on another bus (a command from ssh, cron, another session) is reached
    // at the address it recorded; the file is never written behind its back.
    if (const std::optional<ResidentOwner> owner = ResidentLock::currentOwner()) {
        // Filled by connectToAddress with why the recorded address did not answer.
        QString problem;
        if (std::unique_ptr<StoreAccess> daemon =
                DaemonStoreAccess::connectToAddress(owner->busAddress, &problem))
            return daemon;
        // The owner's pid and that reason form the one message that each call of the returned
        // access repeats.
        return std::make_unique<UnreachableStoreAccess>(
            QStringLiteral("Tavorin's daemon (pid %1) owns the stores, but %2")
                .arg(owner->pid)
                .arg(problem));
    }
    // Reached only when no daemon answers on this bus and the lock records no owner.
    return std::make_unique<LocalStoreAccess>(Preferences::defaultFilePath(),
                                              SystemClock::instance());
}

} // namespace tavorin
