/*
 * Gives commands the stored layouts, display profiles and the auto-apply setting, working on one
 * preferences file. LocalStoreAccess owns a Preferences object and builds an AppState over it on
 * first need. Layout reads, imports and exports all go through that one AppState, while profiles
 * and the auto-apply flag are read or written on the preferences directly. Each changing call
 * stores before it returns and turns a failed write into a message, adding the preferences' last
 * write error when there is one. openStoreAccess tries a running daemon first and falls back to
 * the local file with the system clock.
 */
#include "app/StoreAccess.h"

#include "app/DaemonStoreAccess.h"
#include "app/commands/LayoutArgument.h"
#include "displays/DisplayProfileManager.h"
#include "model/DisplayProfileJson.h"
#include "platform/x11/X11Platform.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Clock.h"

namespace tavorin {

LocalStoreAccess::LocalStoreAccess(const QString& preferencesPath, const Clock& clock)
    : prefs_(std::make_unique<Preferences>(preferencesPath)), clock_(clock) {}

LocalStoreAccess::~LocalStoreAccess() = default;

AppState& LocalStoreAccess::appState() {
    // Built once and then reused, so every method after the first sees the same in-memory layouts.
    if (!appState_)
        appState_ = std::make_unique<AppState>(*prefs_, clock_);
    return *appState_;
}

std::vector<Layout> LocalStoreAccess::layouts() {
    return appState().layouts();
}

QString LocalStoreAccess::layoutsProblem() {
    AppState& state = appState();
    if (state.loadError().isEmpty())
        return {};
    // For example: "the stored layouts could not be read - <error>; a copy of them is kept at
    // <path>". The second part is added only when a copy path is known.
    QString problem = QStringLiteral("the stored layouts could not be read - ") + state.loadError();
    if (!state.unreadableCopyPath().isEmpty())
        problem += QStringLiteral("; a copy of them is kept at ") + state.unreadableCopyPath();
    return problem;
}

bool LocalStoreAccess::addLayout(const Layout& layout) {
    appState().addLayout(layout);
    // The layout is added in memory first; the return value tells only whether the following save
    // succeeded.
    return appState().saveLayouts();
}

LayoutsImport LocalStoreAccess::importLayouts(const QByteArray& document) {
    LayoutsImport result = appState().importLayouts(document);
    // A save is tried only after an import that succeeded and brought at least one layout. An
    // import of zero layouts is reported as it came, with nothing written.
    if (result.ok && result.count > 0 && !appState().saveLayouts()) {
        result.ok = false;
        result.error = QStringLiteral("the layouts could not be stored");
        if (!prefs_->lastWriteError().isEmpty())
            result.error += QStringLiteral(" - ") + prefs_->lastWriteError();
    }
    return result;
}

std::optional<QByteArray> LocalStoreAccess::exportLayouts() {
    return appState().exportLayouts();
}

std::optional<std::vector<DisplayProfile>> LocalStoreAccess::profiles(QString* problem) {
    const std::optional<QByteArray> stored = prefs_->bytes(prefkeys::displayProfiles);
    // No stored entry is not an error and gives an empty list. Only an entry that is present but
    // cannot be decoded gives nullopt and fills `problem`, which must then point somewhere.
    if (!stored)
        return std::vector<DisplayProfile>{};
    DisplayProfilesDecoding decoded = decodeDisplayProfiles(*stored);
    if (!decoded.ok) {
        *problem =
            QStringLiteral("the stored display profiles could not be read - ") + decoded.error;
        return std::nullopt;
    }
    return std::move(decoded.profiles);
}

std::optional<DisplayProfile>
LocalStoreAccess::saveProfile(const QString& name, const QString& layout, QString* problem) {
    std::optional<QUuid> layoutId;
    // An empty `layout` leaves the profile without a layout. Otherwise it is resolved against the
    // stored layouts, and layoutFromArgument fills `problem` when that fails.
    if (!layout.isEmpty()) {
        const std::optional<Layout> found = layoutFromArgument(layouts(), layout, problem);
        if (!found)
            return std::nullopt;
        layoutId = found->id;
    }
    QString error;
    // The screens are read through X11; without a connection no profile can be made.
    const std::unique_ptr<X11Platform> x11 = makeX11Platform(&error);
    if (!x11) {
        *problem = QStringLiteral("the displays cannot be read - ") + error;
        return std::nullopt;
    }
    // Built with the preferences, the X11 screen source, two null services, the clock, and a
    // layout lookup that goes through the shared AppState. The final Layout callback does nothing.
    DisplayProfileManager manager(DisplayProfileManager::Services{
        *prefs_,
        x11->screenSource(),
        nullptr,
        nullptr,
        clock_,
        [this](const QUuid& id) { return appState().layoutWithId(id); },
        [](Layout) -> QCoro::Task<> { co_return; },
    });
    const DisplayProfile profile = manager.createProfile(
        name.isEmpty() ? std::nullopt : std::optional<QString>(name), layoutId);
    if (!manager.saveProfiles()) {
        *problem = QStringLiteral("the profile could not be stored");
        if (!prefs_->lastWriteError().isEmpty())
            *problem += QStringLiteral(" - ") + prefs_->lastWriteError();
        return std::nullopt;
    }
    return profile;
}

bool LocalStoreAccess::setAutoApply(bool enabled, QString* problem) {
    // setBoolean reports whether the value was written; only a failed write reads lastWriteError.
    if (prefs_->setBoolean(prefkeys::autoApplyEnabled, enabled))
        return true;
    *problem = QStringLiteral("the setting could not be stored - ") + prefs_->lastWriteError();
    return false;
}

std::unique_ptr<StoreAccess> openStoreAccess() {
    // A running daemon is asked first, so a command's change goes through the process that owns
    // the stores.
    if (std::unique_ptr<StoreAccess> daemon = DaemonStoreAccess::connectToRunningDaemon())
        return daemon;
    return std::make_unique<LocalStoreAccess>(Preferences::defaultFilePath(),
                                              SystemClock::instance());
}

} // namespace tavorin
