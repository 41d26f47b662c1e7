#include "triggers/ScheduleManager.h"

#include "model/ScheduleJson.h"
#include "store/Preferences.h"
#include "store/UnreadableCopy.h"
#include "support/Clock.h"
#include "support/Log.h"

namespace tavorin {

namespace {

QCoro::Task<> applyAndReport(ScheduleManager::ApplyLayout apply, Layout layout,
                             LayoutSchedule schedule) {
    co_await apply(layout);
    logLine(QStringLiteral("ScheduleManager: Applied layout '") + layout.name +
            QStringLiteral("' from schedule '") + schedule.name + QLatin1Char('\''));
}

} // namespace

ScheduleManager::ScheduleManager(Preferences& preferences, LayoutAccess layouts, const Clock& clock,
                                 ApplyLayout apply, QObject* parent)
    : QObject(parent), preferences_(preferences), layouts_(std::move(layouts)), clock_(clock),
      apply_(std::move(apply)) {
    isEnabled_ = preferences_.boolean(enabledKey);
    loadSchedules();

    checkTimer_.setInterval(checkIntervalMs);
    connect(&checkTimer_, &QTimer::timeout, this, &ScheduleManager::checkSchedules);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, &ScheduleManager::saveSchedules);
    // The list as loaded is written once shortly after start, like after any change.
    saveTimer_.start();

    if (isEnabled_)
        startChecking();
}

void ScheduleManager::loadSchedules() {
    const auto stored = preferences_.bytes(storageKey);
    if (!stored)
        return;
    auto decoded = decodeSchedules(*stored);
    if (!decoded.ok) {
        logLine(QStringLiteral("ScheduleManager: Failed to load - ") + decoded.error);
        // Saving the empty list now would lose the user's schedules: the stored value stays
        // until the list is changed, and a copy of it is kept for after that.
        keepUnreadableStoredList_ = true;
        const UnreadableCopy copy =
            keepUnreadableCopy(preferences_.directory(), QStringLiteral("schedules"), *stored);
        if (!copy.ok()) {
            logLine(QStringLiteral("ScheduleManager: Could not keep a copy of the unreadable "
                                   "schedules at ") +
                    copy.path + QStringLiteral(" - ") + copy.error);
            return;
        }
        unreadableCopyPath_ = copy.path;
        if (!copy.alreadyKept)
            logLine(QStringLiteral("ScheduleManager: Kept a copy of the unreadable schedules at ") +
                    copy.path);
        return;
    }
    schedules_ = std::move(decoded.schedules);
    logLine(QStringLiteral("ScheduleManager: Loaded %1 schedules").arg(schedules_.size()));
}

void ScheduleManager::saveSchedules() {
    saveTimer_.stop();
    if (keepUnreadableStoredList_)
        return;
    if (!preferences_.setBytes(storageKey, encodeSchedules(schedules_))) {
        logLine(QStringLiteral("ScheduleManager: Failed to save - ") +
                preferences_.lastWriteError());
        return;
    }
    logLine(QStringLiteral("ScheduleManager: Saved %1 schedules").arg(schedules_.size()));
}

void ScheduleManager::listChanged() {
    keepUnreadableStoredList_ = false;
    Q_EMIT schedulesChanged();
    saveTimer_.start();
}

void ScheduleManager::setEnabled(bool enabled) {
    const bool changed = isEnabled_ != enabled;
    isEnabled_ = enabled;
    preferences_.setBoolean(enabledKey, enabled);
    if (changed)
        Q_EMIT isEnabledChanged();
    if (enabled)
        startChecking();
    else
        stopChecking();
}

void ScheduleManager::stopChecking() {
    checkTimer_.stop();
    setActiveSchedule(std::nullopt);
    lastAppliedScheduleId_.reset();
}

void ScheduleManager::startChecking() {
    stopChecking();
    checkTimer_.start();
    checkSchedules();
    logLine(QStringLiteral("ScheduleManager: Started schedule checking (%1 schedules)")
                .arg(schedules_.size()));
}

void ScheduleManager::checkSchedules() {
    if (!isEnabled_)
        return;
    std::optional<LayoutSchedule> found;
    for (const LayoutSchedule& s : schedules_) {
        if (s.isActiveNow(clock_)) {
            found = s;
            break;
        }
    }
    if (found && lastAppliedScheduleId_ != found->id)
        applySchedule(*found);
    if (!found)
        lastAppliedScheduleId_.reset();
    setActiveSchedule(found);
}

void ScheduleManager::applySchedule(const LayoutSchedule& schedule) {
    const std::optional<Layout> layout = layouts_.layoutWithId(schedule.layoutId);
    if (!layout) {
        logLine(QStringLiteral("ScheduleManager: Layout not found for schedule '") + schedule.name +
                QLatin1Char('\''));
        return;
    }
    lastAppliedScheduleId_ = schedule.id;
    QTimer::singleShot(0, this, [apply = apply_, layout = *layout, schedule] {
        applyAndReport(apply, layout, schedule);
    });
}

void ScheduleManager::setActiveSchedule(std::optional<LayoutSchedule> schedule) {
    if (activeSchedule_ == schedule)
        return;
    activeSchedule_ = std::move(schedule);
    Q_EMIT activeScheduleChanged();
}

void ScheduleManager::addSchedule(const LayoutSchedule& schedule) {
    schedules_.push_back(schedule);
    listChanged();
    logLine(QStringLiteral("ScheduleManager: Added schedule '") + schedule.name +
            QLatin1Char('\''));
    if (isEnabled_)
        checkSchedules();
}

void ScheduleManager::removeSchedule(const LayoutSchedule& schedule) {
    std::erase_if(schedules_, [&](const LayoutSchedule& s) { return s.id == schedule.id; });
    if (lastAppliedScheduleId_ == schedule.id)
        lastAppliedScheduleId_.reset();
    listChanged();
    logLine(QStringLiteral("ScheduleManager: Removed schedule '") + schedule.name +
            QLatin1Char('\''));
}

void ScheduleManager::toggleSchedule(const QUuid& id) {
    const auto it = std::ranges::find_if(schedules_, [&](const auto& s) { return s.id == id; });
    if (it == schedules_.end())
        return;
    it->enabled = !it->enabled;
    if (!it->enabled && lastAppliedScheduleId_ == id)
        lastAppliedScheduleId_.reset();
    listChanged();
}

} // namespace tavorin
