// Undo of the last run: every window the run acted on is kept as it was just before the run
// touched it, and undo places them back through the same grouped placement as a run.
#include "engine/LayoutEngine.h"

#include "engine/EngineLogText.h"

#include "engine/LayoutRunQueue.h"
#include "support/Log.h"

#include <algorithm>

namespace tavorin {

namespace {

using engineLog::prefix;

QString described(const WindowInfo& window) {
    return u'\'' + engineLog::titleOrUntitled(window) + QStringLiteral("' of ") + window.appName;
}

} // namespace

void LayoutEngine::beginKeepingWindows(const QString& layoutName) {
    keeping_ = RunBefore{layoutName, {}};
    // The stacking before the run raises anything, so undo can put it back front-most last.
    stackingBefore_.clear();
    listedBefore_.clear();
    screensBefore_ = currentScreens();
    const auto list = platform_.windows->windowList();
    qint64 position = 0;
    for (const ListedWindow& entry : list.value_or(std::vector<ListedWindow>{})) {
        if (!entry.id)
            continue;
        stackingBefore_.emplace(WindowId(*entry.id), position++);
        listedBefore_.emplace(WindowId(*entry.id), entry);
    }
}

void LayoutEngine::keepWindowBefore(const WindowInfo& saved, WindowId window) {
    if (!keeping_)
        return;
    const bool kept = std::any_of(keeping_->windows.begin(), keeping_->windows.end(),
                                  [window](const WindowBefore& w) { return w.window == window; });
    if (kept)
        return;
    WindowSystem& ws = *platform_.windows;
    WindowInfo state = saved;
    // The title and frame from the list read at the start, where it has them: a run reads
    // each window's state for undo without a trip of its own for them.
    const auto listed = listedBefore_.find(window);
    const ListedWindow* before = listed != listedBefore_.end() ? &listed->second : nullptr;
    if (before && before->title)
        state.windowTitle = *before->title;
    else if (const WindowRead<QString> title = ws.windowTitle(window); title.ok())
        state.windowTitle = *title.value;
    const WindowBounds bounds = before ? before->frame.value_or(WindowBounds{}) : WindowBounds{};
    if (bounds.x && bounds.y && bounds.width && bounds.height)
        state.frame = QRectF(*bounds.x, *bounds.y, *bounds.width, *bounds.height);
    else
        state.frame = readWindowFrame(window);
    state.displayId = displayIdForFrame(state.frame, screensBefore_);
    if (before && before->minimized) {
        state.isMinimized = *before->minimized;
        state.desktop = before->desktop;
    } else {
        const WindowRead<bool> minimized = ws.windowMinimized(window);
        state.isMinimized = minimized.ok() && *minimized.value;
        const WindowRead<qint64> desktop = ws.windowDesktop(window);
        state.desktop = desktop.ok() ? std::optional<qint64>(*desktop.value) : std::nullopt;
    }
    const auto stacked = stackingBefore_.find(window);
    state.zIndex =
        stacked != stackingBefore_.end() ? stacked->second : qint64(stackingBefore_.size());
    keeping_->windows.push_back({window, std::move(state)});
}

void LayoutEngine::endKeepingWindows() {
    if (!keeping_)
        return;
    const bool couldUndo = canUndo();
    lastRun_ = std::move(*keeping_);
    keeping_.reset();
    stackingBefore_.clear();
    listedBefore_.clear();
    screensBefore_.clear();
    if (couldUndo != canUndo())
        Q_EMIT canUndoChanged();
}

QCoro::Task<UndoResult> LayoutEngine::undoLastRun() {
    UndoResult result;
    if (runs_->isBusy()) {
        result.refusal = QStringLiteral("a layout is being applied; undo once it has finished");
        co_return result;
    }
    if (!canUndo()) {
        result.refusal = QStringLiteral("there is nothing to undo");
        co_return result;
    }
    RunBefore before = std::move(lastRun_);
    lastRun_ = {};
    Q_EMIT canUndoChanged();
    result.layoutName = before.layoutName;
    // Queued as a run, so a layout asked for meanwhile waits until the windows are back.
    const LayoutRunQueue::Ticket ticket = runs_->submit(
        undoRunId_, [this, before](ApplySummary* counts) { return runUndo(before, counts); });
    co_await runs_->waitForRun(ticket.number);
    result.summary = *ticket.counts;
    co_return result;
}

QCoro::Task<> LayoutEngine::runUndo(RunBefore before, ApplySummary* summary) {
    ApplySummary counts;
    logLine(prefix + QStringLiteral("========== UNDOING LAYOUT '") + before.layoutName +
            QStringLiteral("' =========="));
    // Back to front: each window placed is raised, so the front-most goes last.
    std::stable_sort(before.windows.begin(), before.windows.end(),
                     [](const WindowBefore& a, const WindowBefore& b) {
                         return a.state.zIndex > b.state.zIndex;
                     });
    std::vector<std::pair<WindowInfo, WindowId>> open;
    for (const WindowBefore& kept : before.windows) {
        if (!platform_.windows->windowPosition(kept.window).ok()) {
            ++counts.notFound;
            logLine(prefix + described(kept.state) + QStringLiteral(" was closed - not put back"));
            continue;
        }
        open.emplace_back(kept.state, kept.window);
    }
    for (const GroupPlacement& placed : co_await placeWindows(std::move(open)))
        countPlacement(placed, counts);
    co_await platform_.windows->holdFrames();
    logLine(prefix + QStringLiteral("========== FINISHED UNDOING LAYOUT '") + before.layoutName +
            QStringLiteral("' =========="));
    if (summary)
        *summary = counts;
    Q_EMIT undoFinished(before.layoutName, counts);
}

} // namespace tavorin
