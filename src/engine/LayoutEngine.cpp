#include "engine/LayoutEngine.h"

namespace tavorin {

LayoutEngine::LayoutEngine(Platform platform, AppState* store, const Clock& clock,
                           QObject* parent)
    : QObject(parent), platform_(platform), store_(store), clock_(clock) {}

void LayoutEngine::setApplyingLayout(bool applying) {
    if (isApplyingLayout_ == applying)
        return;
    isApplyingLayout_ = applying;
    Q_EMIT isApplyingLayoutChanged();
}

void LayoutEngine::setApplyingLayoutName(std::optional<QString> name) {
    if (applyingLayoutName_ == name)
        return;
    applyingLayoutName_ = std::move(name);
    Q_EMIT applyingLayoutNameChanged();
}

void LayoutEngine::setLastError(std::optional<QString> error) {
    if (lastError_ == error)
        return;
    lastError_ = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace tavorin
