/*
 * Carries out the list's layout actions against the store, the engine and the list model. An apply
 * sets the list's applying flag and awaits the engine's run. It then swaps that flag for a
 * short-lived applied flag and marks the layout applied in the store. Capturing a new layout is
 * deferred by a timer, and its failure shows through captureError. Hotkeys go through the manager
 * the callback returns, if any, and are registered before they are stored; undoLayoutId combines
 * the engine's canUndo with the last finished run's layout.
 */
#include "ui/LayoutActions.h"

#include "engine/LayoutEngine.h"
#include "model/FieldRules.h"
#include "store/AppState.h"
#include "support/UuidText.h"
#include "triggers/HotkeyManager.h"
#include "triggers/KeyCombination.h"
#include "ui/LayoutListModel.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tavorin {

LayoutActions::LayoutActions(AppState& store, LayoutEngine& engine, LayoutListModel& list,
                             std::function<HotkeyManager*()> hotkeys, QObject* parent)
    : QObject(parent), store_(store), engine_(engine), list_(list), hotkeys_(std::move(hotkeys)) {
    // Every finished run is recorded, whoever asked for it, so the undo id follows the engine's
    // last run.
    connect(&engine_, &LayoutEngine::runFinished, this, [this](const QUuid& layoutId) {
        lastRunId_ = layoutId;
        Q_EMIT undoLayoutIdChanged();
    });
    connect(&engine_, &LayoutEngine::canUndoChanged, this, &LayoutActions::undoLayoutIdChanged);
}

QString LayoutActions::undoLayoutId() const {
    // This is empty until a run has finished, even if canUndo is already true.
    return engine_.canUndo() && !lastRunId_.isNull() ? uuidText(lastRunId_) : QString();
}

void LayoutActions::undo() {
    // Refused by the engine while a run is in progress or when there is nothing to undo.
    engine_.undoLastRun();
}

bool LayoutActions::apply(const QString& layoutId) {
    const QUuid id(layoutId);
    // A second apply while the layout runs returns true and starts nothing; the card already shows
    // its progress.
    if (list_.isApplying(id))
        return true;
    std::optional<Layout> layout = store_.layoutWithId(id);
    if (!layout)
        return false;
    // The task is not awaited: apply returns true now, and applyFinished reports when the run
    // ends.
    runApply(std::move(*layout), nullptr);
    return true;
}

QCoro::Task<ApplySummary> LayoutActions::applyAskedElsewhere(Layout layout) {
    ApplySummary summary;
    co_await runApply(std::move(layout), &summary);
    co_return summary;
}

QCoro::Task<> LayoutActions::runApply(Layout layout, ApplySummary* summary) {
    // The object may be destroyed while the engine runs; the QPointer is then null, and nothing
    // after the await touches members.
    QPointer<LayoutActions> self(this);
    const QUuid id = layout.id;
    // A run of this layout going on already is joined: the engine queues it once.
    list_.setApplying(id, true);
    Q_EMIT applyStarted(uuidText(id));
    co_await engine_.applyLayout(std::move(layout), true, summary);
    if (!self)
        co_return;
    // The confirmation shows whatever the run achieved.
    list_.setApplying(id, false);
    list_.setApplied(id, true);
    store_.markApplied(id);
    // The applied flag clears after appliedConfirmationMs (1500 ms); the timer has this object as
    // its context, so it does not fire after destruction.
    QTimer::singleShot(appliedConfirmationMs, this, [this, id] { list_.setApplied(id, false); });
    Q_EMIT applyFinished(uuidText(id));
}

void LayoutActions::rename(const QString& layoutId, const QString& name) {
    // Stored as typed; an empty name leaves the layout as it was, and so does one longer than
    // the stored list may hold (it could not be read back).
    if (!name.isEmpty() && !nameLengthProblem(name))
        store_.renameLayout(QUuid(layoutId), name);
}

void LayoutActions::duplicate(const QString& layoutId) {
    if (const std::optional<Layout> layout = store_.layoutWithId(QUuid(layoutId)))
        store_.duplicateLayout(*layout);
}

void LayoutActions::remove(const QString& layoutId) {
    const QUuid id(layoutId);
    const std::optional<Layout> layout = store_.layoutWithId(id);
    if (!layout)
        return;
    store_.removeLayout(*layout);
    // With no callback, or a null answer, only the store changes.
    if (HotkeyManager* hotkeys = hotkeys_ ? hotkeys_() : nullptr)
        hotkeys->unregisterHotkey(id);
}

void LayoutActions::update(const QString& layoutId) {
    const std::optional<Layout> current = store_.layoutWithId(QUuid(layoutId));
    if (!current)
        return;
    // A failed capture changes nothing and shows nothing; the engine keeps the reason.
    std::optional<Layout> captured = engine_.captureCurrentLayout(current->name, current->icon);
    if (!captured)
        return;
    // Everything else comes from the stored layout; only the monitor configuration and the windows
    // come from the capture.
    Layout updated = *current;
    updated.monitorConfig = std::move(captured->monitorConfig);
    updated.windows = std::move(captured->windows);
    updated.excludedAppBundleIds.reset();
    updated.excludedWindowIds.reset();
    store_.updateLayout(std::move(updated));
}

void LayoutActions::toggleExcluded(const QString& layoutId, const QString& bundleId) {
    store_.toggleExcludedApp(QUuid(layoutId), bundleId);
}

void LayoutActions::toggleExcludedWindow(const QString& layoutId, const QString& windowId) {
    store_.toggleExcludedWindow(QUuid(layoutId), QUuid(windowId));
}

QString LayoutActions::recordHotkey(const QString& layoutId, qulonglong modifierFlags,
                                    int keyCode) {
    const QUuid id(layoutId);
    const auto code = static_cast<quint16>(keyCode);
    const std::optional<Layout> current = store_.layoutWithId(id);
    if (!current)
        return {};
    // A combination the rules reject returns its reason before the manager is asked.
    if (const auto problem = newCombinationProblem(modifierFlags, code))
        return *problem;
    const QString text = hotkeyDisplayString(modifierFlags, code);
    // Taken before it is stored, so a combination another program holds is never kept.
    if (HotkeyManager* hotkeys = hotkeys_ ? hotkeys_() : nullptr) {
        Layout wanted = *current;
        wanted.hotkey = text;
        wanted.hotkeyModifiers = modifierFlags;
        wanted.hotkeyKeyCode = code;
        // The manager is tried with the layout as it would be; when it gives no status, the result
        // counts as held and is stored.
        const qint32 status = hotkeys->registerHotkey(wanted).value_or(hotkeyStatus::held);
        if (status != hotkeyStatus::held) {
            // On refusal, the layout's stored combination is taken again. The refusal names
            // another layout only when that layout has the combination and the manager holds it
            // for it.
            hotkeys->holdStoredHotkey(*current);
            const auto holder = layoutWithCombination(store_.layouts(), id, {modifierFlags, code});
            const bool heldByHolder = holder && hotkeys->registeredHotkeys().count(holder->id);
            return hotkeyRefusal(status, text, heldByHolder ? holder->name : QString());
        }
    }
    // This is reached when the combination is held, or when there is no manager, in which case
    // nothing is registered.
    store_.setHotkey(id, text, modifierFlags, code);
    return {};
}

void LayoutActions::clearHotkey(const QString& layoutId) {
    const QUuid id(layoutId);
    store_.setHotkey(id, std::nullopt, std::nullopt, std::nullopt);
    if (HotkeyManager* hotkeys = hotkeys_ ? hotkeys_() : nullptr)
        hotkeys->unregisterHotkey(id);
}

void LayoutActions::move(const QString& draggedId, const QString& targetId) {
    if (draggedId != targetId)
        store_.moveLayout(QUuid(draggedId), QUuid(targetId));
}

bool LayoutActions::moveBy(const QString& layoutId, int offset) {
    const std::vector<Layout>& layouts = store_.layouts();
    const QUuid id(layoutId);
    const auto found = std::find_if(layouts.begin(), layouts.end(),
                                    [&](const Layout& layout) { return layout.id == id; });
    if (found == layouts.end())
        return false;
    // For example, the layout at index 2 with offset -1 gets target 1 and takes that layout's
    // place, while index 0 with offset -1 gives -1 and returns false.
    const std::ptrdiff_t target = (found - layouts.begin()) + offset;
    if (offset == 0 || target < 0 || target >= static_cast<std::ptrdiff_t>(layouts.size()))
        return false;
    move(layoutId, uuidText(layouts[static_cast<size_t>(target)].id));
    return true;
}

void LayoutActions::resetCapture() {
    setCaptureError({});
}

void LayoutActions::saveNewLayout(const QString& name, const QString& icon) {
    // A save during a capture, or with an empty or too long name, does nothing and leaves the
    // error as it was.
    if (capturing_ || name.isEmpty() || nameLengthProblem(name))
        return;
    setCapturing(true);
    setCaptureError({});
    // A moment for the progress indicator to be drawn before the capture holds the thread.
    QTimer::singleShot(captureDelayMs, this, [this, name, icon] { captureNow(name, icon); });
}

void LayoutActions::captureNow(const QString& name, const QString& icon) {
    const std::optional<Layout> layout = engine_.captureCurrentLayout(name, icon);
    if (!layout) {
        const QString reason = engine_.lastErrorText();
        // The engine's error text is shown as it is; an empty one falls back to the generic
        // message.
        setCaptureError(reason.isEmpty() ? tr("Failed to capture layout") : reason);
    } else {
        store_.addLayout(*layout);
    }
    // capturing turns false before newLayoutSaved, so a handler that closes the sheet already sees
    // capturing as false.
    setCapturing(false);
    if (layout)
        Q_EMIT newLayoutSaved();
}

void LayoutActions::setCapturing(bool capturing) {
    if (capturing_ == capturing)
        return;
    capturing_ = capturing;
    Q_EMIT capturingChanged();
}

void LayoutActions::setCaptureError(const QString& error) {
    if (captureError_ == error)
        return;
    captureError_ = error;
    Q_EMIT captureErrorChanged();
}

} // namespace tavorin
