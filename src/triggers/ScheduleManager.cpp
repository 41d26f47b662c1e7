/*
 * Keeps the schedule list in a StoredList saved to the preferences, and runs the timed check that
 * applies layouts. Every edit goes through change(), which emits schedulesChanged and restarts the
 * 500 ms single-shot save timer, so a burst of edits ends in one save. The 15 s check timer calls
 * checkSchedules(), which finds the first schedule active now. It applies that schedule only when
 * its id differs from lastAppliedScheduleId_, so each opening of a window applies once. The layout
 * itself is applied later from the event loop through the ApplyLayout coroutine.
 */
#include "triggers/ScheduleManager.h"

#include "model/ScheduleJson.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/Log.h"

namespace tavorin {

namespace {

// Arguments are taken by value because the coroutine frame keeps them. The lambda that starts it
// is gone once apply suspends, so references into it would dangle.
QCoro::Task<> applyAndReport(ScheduleManager::ApplyLayout apply, Layout layout,
                             LayoutSchedule schedule) {
    co_await apply(layout);
    // Logged only after the task returned by apply has completed.
    logLine(QStringLiteral("ScheduleManager: Applied layout '") + layout.name +
            QStringLiteral("' from schedule '") + schedule.name + QLatin1Char('\''));
}

} // namespace

// Gives StoredList the preference key, three labels and the pair of functions that turn the list
// into JSON and back.
ListFormat<LayoutSchedule> schedulesFormat() {
    return {
        prefkeys::schedules,
        QStringLiteral("schedules"),
        QStringLiteral("ScheduleManager"),
        QStringLiteral("schedules"),
        [](QByteArrayView json) {
            SchedulesDecoding decoded = decodeSchedules(json);
            // The decoder's result is repacked as it is: the ok flag, the schedules and the error
            // text.
            return ListDecoding<LayoutSchedule>{decoded.ok, std::move(decoded.schedules),
                                                decoded.error};
        },
        [](const std::vector<LayoutSchedule>& schedules) {
            // Encoding is treated as unable to fail: ok is always true and the error empty.
            return ListEncoding{true, encodeSchedules(schedules), {}};
        },
    };
}

ScheduleManager::ScheduleManager(Preferences& preferences, LayoutAccess layouts, const Clock& clock,
                                 ApplyLayout apply, QObject* parent)
    : QObject(parent), preferences_(preferences), layouts_(std::move(layouts)), clock_(clock),
      apply_(std::move(apply)), list_(preferences, schedulesFormat()) {
    // The stored switch, read here, decides below whether checking starts.
    isEnabled_ = preferences_.boolean(enabledKey);
    loadSchedules();

    checkTimer_.setInterval(checkIntervalMs);
    connect(&checkTimer_, &QTimer::timeout, this, &ScheduleManager::checkSchedules);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, &ScheduleManager::saveSchedules);
    // The list as loaded is written once shortly after start, like after any change.
    saveTimer_.start();

    // startChecking() runs one check at once instead of waiting 15 s for the first timeout.
    if (isEnabled_)
        startChecking();
}

// Only logs; list_.load() fills the list itself. When nothing is stored (Absent), the list stays
// empty and nothing is logged.
void ScheduleManager::loadSchedules() {
    switch (list_.load()) {
    case StoredList<LayoutSchedule>::LoadOutcome::Absent:
        break;
    case StoredList<LayoutSchedule>::LoadOutcome::Unreadable:
        // Saving the empty list now would lose the user's schedules: the stored value stays
        // until the list is changed, and a copy of it is kept for after that.
        logLine(QStringLiteral("ScheduleManager: Failed to load - ") + list_.loadError(),
                LogPriority::error);
        break;
    case StoredList<LayoutSchedule>::LoadOutcome::Loaded:
        logLine(QStringLiteral("ScheduleManager: Loaded %1 schedules").arg(schedules().size()));
        break;
    }
}

// The copy taken before reloading lets the signal fire only when the reread changed what observers
// see. A reload that finds the same list stays silent.
void ScheduleManager::reloadSchedules() {
    const std::vector<LayoutSchedule> before = schedules();
    list_.load();
    if (schedules() != before)
        Q_EMIT schedulesChanged();
}

bool ScheduleManager::saveSchedules() {
    // Stopping the timer first means a direct call takes the place of a pending delayed save.
    saveTimer_.stop();
    // Saving puts the changes onto the list as stored now, so the items can differ afterwards.
    // That is why this copy is compared below.
    const std::vector<LayoutSchedule> before = schedules();
    const ListSave saved = list_.save();
    lastSaveError_ = saved.error;
    lastSaveLocked_ = saved.lockHeld;
    // Returns false without logging or restarting the timer; lastSaveError_ already holds the
    // reason.
    if (saved.outcome == ListSave::Outcome::KeptUnreadable)
        return false;
    if (!saved.ok()) {
        logLine(QStringLiteral("ScheduleManager: Failed to save - ") + saved.error,
                LogPriority::error);
        if (saved.lockHeld)
            saveTimer_.start(); // stored once the holder lets go
        return false;
    }
    logLine(QStringLiteral("ScheduleManager: Saved %1 schedules").arg(schedules().size()));
    if (schedules() != before)
        Q_EMIT schedulesChanged();
    return true;
}

// Observers are told at once, before anything is stored. Each call restarts the 500 ms timer, so
// three edits 100 ms apart lead to one save 500 ms after the last.
ScheduleManager::ChangeId ScheduleManager::change(StoredList<LayoutSchedule>::Edit edit) {
    const ChangeId id = list_.edit(std::move(edit));
    Q_EMIT schedulesChanged();
    saveTimer_.start();
    return id;
}

void ScheduleManager::takeBack(ChangeId change, const QString& what) {
    // When withdraw() reports nothing withdrawn, nothing is logged or emitted.
    if (!list_.withdraw(change))
        return;
    logLine(QStringLiteral("ScheduleManager: Took back %1 - it could not be stored").arg(what));
    Q_EMIT schedulesChanged();
}

bool ScheduleManager::switchTo(bool enabled) {
    const bool changed = isEnabled_ != enabled;
    isEnabled_ = enabled;
    // Checking starts or stops below even when storing failed, so the running state follows the
    // value asked for; takeBackEnabled() undoes it. The signal fires only on a real change, but
    // checking restarts on every call.
    const bool stored = saveEnabled();
    if (changed)
        Q_EMIT isEnabledChanged();
    if (enabled)
        startChecking();
    else
        stopChecking();
    return stored;
}

bool ScheduleManager::saveEnabled() {
    // On failure, the write error and lock state go into the same fields saveSchedules() fills, so
    // lastSaveError() tells about whichever save failed last.
    if (preferences_.setBoolean(enabledKey, isEnabled_))
        return true;
    lastSaveError_ = preferences_.lastWriteError();
    lastSaveLocked_ = preferences_.lastWriteWasLocked();
    logLine(QStringLiteral("ScheduleManager: Failed to save the switch - ") + lastSaveError_,
            LogPriority::error);
    return false;
}

void ScheduleManager::takeBackEnabled() {
    // Compared with the stored value: when the file already holds the current switch, there is
    // nothing to take back. For example, switching on failed and the file still says false:
    // isEnabled_ becomes false, the log reads "switching on" and checking stops.
    const bool stored = preferences_.boolean(enabledKey);
    if (isEnabled_ == stored)
        return;
    isEnabled_ = stored;
    logLine(QStringLiteral("ScheduleManager: Took back switching %1 - it could not be stored")
                .arg(stored ? QStringLiteral("off") : QStringLiteral("on")));
    Q_EMIT isEnabledChanged();
    if (stored)
        startChecking();
    else
        stopChecking();
}

void ScheduleManager::stopChecking() {
    checkTimer_.stop();
    setActiveSchedule(std::nullopt);
    // Forgetting the applied id makes the next start apply a window that is open now again.
    lastAppliedScheduleId_.reset();
}

void ScheduleManager::startChecking() {
    // Stopping first clears the active schedule and the applied id, so a restart applies an open
    // window again.
    stopChecking();
    checkTimer_.start();
    checkSchedules();
    logLine(QStringLiteral("ScheduleManager: Started schedule checking (%1 schedules)")
                .arg(schedules().size()));
}

void ScheduleManager::checkSchedules() {
    if (!isEnabled_)
        return;
    std::optional<LayoutSchedule> found;
    // The first match in list order wins, so of two overlapping windows the one listed earlier is
    // active.
    for (const LayoutSchedule& s : schedules()) {
        if (s.isActiveNow(clock_)) {
            found = s;
            break;
        }
    }
    // Applied only when the active id changes. For example, at 09:00:05 schedule A becomes active
    // and is applied; the checks at 09:00:20 and later see the same id and do nothing.
    if (found && lastAppliedScheduleId_ != found->id)
        applySchedule(*found);
    // Once no window is open the id is forgotten, so the same schedule applies again when its
    // window next opens.
    if (!found)
        lastAppliedScheduleId_.reset();
    setActiveSchedule(found);
}

void ScheduleManager::applySchedule(const LayoutSchedule& schedule) {
    const std::optional<Layout> layout = layouts_.layoutWithId(schedule.layoutId);
    // A schedule whose layout is missing is not recorded as applied, so each later check tries
    // again and logs again.
    if (!layout) {
        logLine(QStringLiteral("ScheduleManager: Layout not found for schedule '") + schedule.name +
                QLatin1Char('\''));
        return;
    }
    // Recorded before the apply runs, so checks made while it is still queued do not queue it a
    // second time.
    lastAppliedScheduleId_ = schedule.id;
    // The zero-delay single shot runs the apply from the event loop after this check, and its
    // setActiveSchedule, have finished. apply, layout and schedule are captured by copy, so they
    // stay valid after this call returns.
    QTimer::singleShot(0, this, [apply = apply_, layout = *layout, schedule] {
        applyAndReport(apply, layout, schedule);
    });
}

void ScheduleManager::setActiveSchedule(std::optional<LayoutSchedule> schedule) {
    // This equality test keeps the signal from firing on every 15 s check while the same schedule
    // stays active.
    if (activeSchedule_ == schedule)
        return;
    activeSchedule_ = std::move(schedule);
    Q_EMIT activeScheduleChanged();
}

void ScheduleManager::addSchedule(const LayoutSchedule& schedule) {
    change([schedule](std::vector<LayoutSchedule>& list) { list.push_back(schedule); });
    logLine(QStringLiteral("ScheduleManager: Added schedule '") + schedule.name +
            QLatin1Char('\''));
    // A new schedule is checked at once, so a window open now takes effect without waiting for the
    // timer.
    if (isEnabled_)
        checkSchedules();
}

void ScheduleManager::removeSchedule(const LayoutSchedule& schedule) {
    // Removes every entry with that id. activeSchedule_ keeps the removed schedule until the next
    // check.
    change([id = schedule.id](std::vector<LayoutSchedule>& list) {
        std::erase_if(list, [&](const LayoutSchedule& s) { return s.id == id; });
    });
    if (lastAppliedScheduleId_ == schedule.id)
        lastAppliedScheduleId_.reset();
    logLine(QStringLiteral("ScheduleManager: Removed schedule '") + schedule.name +
            QLatin1Char('\''));
}

void ScheduleManager::toggleSchedule(const QUuid& id) {
    const auto it = std::ranges::find_if(schedules(), [&](const auto& s) { return s.id == id; });
    // An unknown id changes nothing.
    if (it == schedules().end())
        return;
    // Stored as the state the user sees now, whatever another process did meanwhile.
    const bool enabled = !it->enabled;
    // Forgetting a schedule that is being disabled means enabling it again during its open window
    // applies the layout again.
    if (!enabled && lastAppliedScheduleId_ == id)
        lastAppliedScheduleId_.reset();
    change([id, enabled](std::vector<LayoutSchedule>& list) {
        for (LayoutSchedule& s : list) {
            if (s.id == id)
                s.enabled = enabled;
        }
    });
}

} // namespace tavorin
