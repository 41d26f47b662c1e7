/*
 * Builds the engine, hands each apply request to its run queue as a run that calls runLayout, and
 * mirrors the queue's state into notifying properties. applyLayout submits first, then waits for
 * its ticket and copies that ticket's shared counts. Each setter emits only when the value really
 * changes.
 */
#include "engine/LayoutEngine.h"

#include "engine/LayoutRunQueue.h"

namespace tavorin {

LayoutEngine::LayoutEngine(Platform platform, AppState* store, const Clock& clock, QObject* parent)
    : QObject(parent), platform_(platform), store_(store), clock_(clock),
      runs_(new LayoutRunQueue(this)) {
    // The queue's busy flag drives isApplyingLayout, so it stays true while any run, undo's
    // included, is running or queued.
    connect(runs_, &LayoutRunQueue::busyChanged, this, &LayoutEngine::setApplyingLayout);
}

QCoro::Task<> LayoutEngine::applyLayout(Layout layout, bool launchApps, ApplySummary* summary) {
    // Submitted outside the co_await: GCC 12 destroys temporaries of a co_await expression
    // twice, and the run's closure holds the layout.
    const LayoutRunQueue::Ticket ticket = runs_->submit(layout.id, makeRun(layout, launchApps));
    co_await runs_->waitForRun(ticket.number);
    // If the layout was already queued or running, this is that earlier run's counts.
    if (summary)
        *summary = *ticket.counts;
}

std::function<QCoro::Task<>(ApplySummary*)> LayoutEngine::makeRun(const Layout& layout,
                                                                  bool launchApps) {
    // The closure owns a copy of the layout, so a run still waiting in the queue does not depend
    // on the caller's object.
    return [this, layout, launchApps](ApplySummary* counts) {
        return runLayout(layout, launchApps, counts);
    };
}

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
