#include "app/StoreAccess.h"

#include "store/Preferences.h"
#include "support/Clock.h"

namespace tavorin {

LocalStoreAccess::LocalStoreAccess(const QString& preferencesPath, const Clock& clock)
    : prefs_(std::make_unique<Preferences>(preferencesPath)), clock_(clock) {}

LocalStoreAccess::~LocalStoreAccess() = default;

AppState& LocalStoreAccess::appState() {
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
    QString problem = QStringLiteral("the stored layouts could not be read - ") + state.loadError();
    if (!state.unreadableCopyPath().isEmpty())
        problem += QStringLiteral("; a copy of them is kept at ") + state.unreadableCopyPath();
    return problem;
}

bool LocalStoreAccess::addLayout(const Layout& layout) {
    appState().addLayout(layout);
    return appState().saveLayouts();
}

LayoutsImport LocalStoreAccess::importLayouts(const QByteArray& document) {
    LayoutsImport result = appState().importLayouts(document);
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

std::unique_ptr<StoreAccess> openStoreAccess() {
    return std::make_unique<LocalStoreAccess>(Preferences::defaultFilePath(),
                                              SystemClock::instance());
}

} // namespace tavorin
