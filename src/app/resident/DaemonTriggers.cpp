/*
 * Makes the daemon's hotkey and schedule managers on first use and serves the session-bus methods
 * that change layout hotkeys and schedules. attach puts hooks into the daemon that start and save
 * through those managers. Each changing method checks its arguments and refuses with a bus error.
 * It then makes the change in memory and stores it through storeLayoutChange or
 * storeScheduleChange. When that store does not succeed at once, storeOrTakeBack either answers
 * the call later or takes the change back. Both managers run layouts through the daemon's
 * LayoutEngine, passing true as applyLayout's second argument.
 */
#include "app/resident/DaemonTriggers.h"

#include "app/resident/Daemon.h"
#include "app/resident/DaemonService.h"
#include "app/resident/StoreRetry.h"
#include "engine/LayoutEngine.h"
#include "model/ScheduleJson.h"
#include "platform/HotkeyService.h"
#include "store/AppState.h"
#include "store/Preferences.h"
#include "store/PreferencesWatcher.h"
#include "support/Clock.h"
#include "support/UuidText.h"
#include "triggers/HotkeyManager.h"
#include "triggers/KeyCombination.h"
#include "triggers/LayoutAccess.h"
#include "triggers/ScheduleManager.h"

namespace tavorin {

DaemonTriggers::DaemonTriggers(Daemon& daemon, HotkeyService* hotkeys, Preferences& preferences,
                               QObject* parent)
    : QObject(parent), daemon_(daemon), hotkeyService_(hotkeys), preferences_(preferences) {}

DaemonTriggers::~DaemonTriggers() = default;

void DaemonTriggers::attach() {
    // Every hook captures this, so this object must outlive any call the daemon makes to its
    // hooks.
    Daemon::Hooks& hooks = daemon_.hooks();
    hooks.registerHotkeys = [this] {
        if (HotkeyManager* manager = hotkeyManager()) {
            manager->registerAllHotkeys();
            manager->registerQuickSwitcherHotkey();
        }
    };
    hooks.startSchedules = [this] { scheduleManager(); };
    hooks.saveSchedules = [this] {
        // Saves only a manager that already exists, so a daemon that never started its schedules
        // does not create a manager just to save it.
        if (scheduleManager_)
            scheduleManager_->saveSchedules();
    };
}

HotkeyManager* DaemonTriggers::hotkeyManager() {
    // Made once, and only when a hotkey service was given; without one every call returns null,
    // and callers check for it.
    if (!hotkeyManager_ && hotkeyService_) {
        LayoutEngine& engine = daemon_.engine();
        hotkeyManager_ = std::make_unique<HotkeyManager>(
            *hotkeyService_, layoutAccess(daemon_.appState()),
            [&engine](Layout layout) { return engine.applyLayout(std::move(layout), true); });
    }
    return hotkeyManager_.get();
}

ScheduleManager& DaemonTriggers::scheduleManager() {
    if (!scheduleManager_) {
        LayoutEngine& engine = daemon_.engine();
        scheduleManager_ = std::make_unique<ScheduleManager>(
            preferences_, layoutAccess(daemon_.appState()), SystemClock::instance(),
            [&engine](Layout layout) { return engine.applyLayout(std::move(layout), true); });
        auto* watcher = new PreferencesWatcher(preferences_.filePath(), scheduleManager_.get());
        // Each change the watcher reports on the preferences file makes the manager reload its
        // schedules, so edits made by other processes reach the running daemon.
        connect(watcher, &PreferencesWatcher::changed, scheduleManager_.get(),
                &ScheduleManager::reloadSchedules);
    }
    return *scheduleManager_;
}

bool DaemonTriggers::storeLayoutChange(AppState::ChangeId change, const QString& what,
                                       const QString& failure,
                                       std::function<QVariantList()> onStored,
                                       std::function<void()> afterTakeBack) {
    AppState& store = daemon_.appState();
    // Stored at once: the slot returns normally and its return value becomes the reply.
    if (store.saveLayouts())
        return true;
    // The call message is captured now so the reply can be made later, with onStored's values as
    // its arguments. The false return tells the slot that its own return value is not the answer.
    storeOrTakeBack(
        *this, store.lastSaveWaitsForLock(),
        {[&store] { return store.saveLayouts(); }, [&store] { return store.lastSaveError(); },
         failure},
        [call = message(), onStored = std::move(onStored)] { return call.createReply(onStored()); },
        [&store, change, what, afterTakeBack = std::move(afterTakeBack)] {
            // The change is taken back first, so afterTakeBack sees the store as it was before the
            // change.
            store.takeBack(change, what);
            if (afterTakeBack)
                afterTakeBack();
        });
    return false;
}

void DaemonTriggers::storeScheduleChange(ScheduleManager::ChangeId change, const QString& what,
                                         const QString& failure) {
    ScheduleManager& manager = scheduleManager();
    if (manager.saveSchedules())
        return;
    storeOrTakeBack(
        *this, manager.lastSaveWaitsForLock(),
        {[&manager] { return manager.saveSchedules(); },
         [&manager] { return manager.lastSaveError(); }, failure},
        [reply = message().createReply()] { return reply; },
        [&manager, change, what] { manager.takeBack(change, what); });
}

// Sends an error only when the method was invoked over the bus; a direct call just gets false.
// Callers then return a placeholder such as 0 or an empty string.
bool DaemonTriggers::refuse(const QString& error, const QString& message) {
    if (calledFromDBus())
        sendErrorReply(error, message);
    return false;
}

int DaemonTriggers::SetHotkey(const QString& layoutId, qulonglong modifierFlags, uint keyCode) {
    // Malformed text gives a null id, so a bad id and an unknown id both end in NotFound.
    const QUuid id = QUuid::fromString(layoutId);
    AppState& store = daemon_.appState();
    if (id.isNull() || !store.layoutWithId(id)) {
        refuse(daemonErrorNotFound, QStringLiteral("no layout with id '%1'").arg(layoutId));
        return 0;
    }
    // The bus carries a uint, but the key is kept as quint16. A larger value such as 0x10041 would
    // otherwise be cut to 0x41, a different key.
    if (keyCode > 0xFFFF) {
        refuse(daemonErrorFailed, QStringLiteral("not a key combination: key code %1 is no key "
                                                 "of a keyboard")
                                      .arg(keyCode));
        return 0;
    }
    if (const auto problem = combinationProblem(modifierFlags, quint16(keyCode))) {
        refuse(daemonErrorFailed, QStringLiteral("not a key combination: ") + *problem);
        return 0;
    }
    // This message goes out as it is, without the "not a key combination" prefix.
    if (const auto problem = newCombinationProblem(modifierFlags, quint16(keyCode))) {
        refuse(daemonErrorFailed, *problem);
        return 0;
    }
    // Only the recordable modifier bits are kept; any other bits in modifierFlags are dropped
    // before the combination is stored or shown.
    const quint64 modifiers = modifierFlags & modifierFlag::recordable;
    const auto key = quint16(keyCode);
    const Layout current = *store.layoutWithId(id);
    const QString what = QStringLiteral("the hotkey of layout '%1'").arg(current.name);
    const QString text = hotkeyDisplayString(modifiers, key);
    // Taken before it is stored: a combination that cannot be held is refused and not kept,
    // and the layout goes on holding the one it had.
    HotkeyManager* manager = hotkeyManager();
    if (manager) {
        Layout wanted = current;
        wanted.hotkey = text;
        wanted.hotkeyModifiers = modifiers;
        wanted.hotkeyKeyCode = key;
        // When registerHotkey gives no status, the combination counts as held. On any other status
        // the layout's current combination is held again, and that status is answered without
        // storing anything.
        const qint32 status = manager->registerHotkey(wanted).value_or(hotkeyStatus::held);
        if (status != hotkeyStatus::held) {
            manager->holdStoredHotkey(current);
            return status;
        }
    }
    // Without a hotkey manager the combination is still stored, and the answer is the unavailable
    // status.
    const qint32 status = manager ? hotkeyStatus::held : hotkeyStatus::unavailable;
    store.setHotkey(id, text, modifiers, key);
    // A combination that is not kept must not be held either.
    const auto holdStored = [this, id] {
        const auto layout = daemon_.appState().layoutWithId(id);
        if (HotkeyManager* held = hotkeyManager(); held && layout)
            held->holdStoredHotkey(*layout);
    };
    // When the store is delayed, the 0 returned here is not the answer; the later reply carries
    // the status.
    if (!storeLayoutChange(
            store.lastChange(), what, QStringLiteral("the hotkey was not set - "),
            [status] { return QVariantList{status}; }, holdStored))
        return 0;
    return status;
}

void DaemonTriggers::ClearHotkey(const QString& layoutId) {
    const QUuid id = QUuid::fromString(layoutId);
    AppState& store = daemon_.appState();
    if (id.isNull() || !store.layoutWithId(id)) {
        refuse(daemonErrorNotFound, QStringLiteral("no layout with id '%1'").arg(layoutId));
        return;
    }
    const QString what =
        QStringLiteral("the hotkey of layout '%1'").arg(store.layoutWithId(id)->name);
    // The combination is cleared in the store before it is released.
    store.setHotkey(id, std::nullopt, std::nullopt, std::nullopt);
    // Released once stored: a combination still kept stays held.
    const auto released = [this, id] {
        if (HotkeyManager* manager = hotkeyManager())
            manager->unregisterHotkey(id);
    };
    // Released exactly once on success: at once after an immediate store, or inside onStored after
    // a delayed one. A taken-back change never releases the combination.
    if (storeLayoutChange(store.lastChange(), what, QStringLiteral("the hotkey was not cleared - "),
                          [released] {
                              released();
                              return QVariantList{};
                          }))
        released();
}

QString DaemonTriggers::Schedules() {
    // A list that could not be read is refused, not sent as an empty document.
    if (const QString problem = unreadableSchedules(); !problem.isEmpty()) {
        refuse(daemonErrorFailed, problem);
        return {};
    }
    return QString::fromUtf8(encodeSchedules(scheduleManager().schedules()));
}

// A stored list that could not be read is reported, and changed by none of these methods.
QString DaemonTriggers::unreadableSchedules() {
    ScheduleManager& manager = scheduleManager();
    // For example, the problem reads "the stored schedules could not be read - <load error>",
    // followed by "; a copy of them is kept at <path>" when a copy exists.
    if (manager.loadError().isEmpty())
        return {};
    QString problem =
        QStringLiteral("the stored schedules could not be read - ") + manager.loadError();
    if (!manager.unreadableCopyPath().isEmpty())
        problem += QStringLiteral("; a copy of them is kept at ") + manager.unreadableCopyPath();
    return problem;
}

bool DaemonTriggers::SchedulesEnabled() {
    return scheduleManager().isEnabled();
}

void DaemonTriggers::SetSchedulesEnabled(bool enabled) {
    ScheduleManager& manager = scheduleManager();
    // True means the switch was stored at once. Otherwise the retry saves only the enabled flag,
    // and a failure takes back only that flag.
    if (manager.switchTo(enabled))
        return;
    const QString failure = QStringLiteral("the schedules were not switched %1 - ")
                                .arg(enabled ? QStringLiteral("on") : QStringLiteral("off"));
    storeOrTakeBack(
        *this, manager.lastSaveWaitsForLock(),
        {[&manager] { return manager.saveEnabled(); },
         [&manager] { return manager.lastSaveError(); }, failure},
        [reply = message().createReply()] { return reply; },
        [&manager] { manager.takeBackEnabled(); });
}

void DaemonTriggers::AddSchedule(const QString& document) {
    const SchedulesDecoding decoded = decodeSchedules(document.toUtf8());
    if (!decoded.ok) {
        refuse(daemonErrorFailed, QStringLiteral("not a schedule - ") + decoded.error);
        return;
    }
    // The document is decoded as a whole list; an array of two schedules is refused with "it holds
    // 2".
    if (decoded.schedules.size() != 1) {
        refuse(daemonErrorFailed,
               QStringLiteral("not a schedule - the array must hold exactly one schedule, it "
                              "holds %1")
                   .arg(decoded.schedules.size()));
        return;
    }
    // Checked after the document is parsed, so a bad document is reported before an unreadable
    // stored list.
    if (const QString problem = unreadableSchedules(); !problem.isEmpty()) {
        refuse(daemonErrorFailed, problem);
        return;
    }
    const LayoutSchedule& schedule = decoded.schedules.front();
    ScheduleManager& manager = scheduleManager();
    // A null id, or one already in the list, is refused, so ids in the list stay unique.
    if (schedule.id.isNull() || std::ranges::any_of(manager.schedules(), [&](const auto& s) {
            return s.id == schedule.id;
        })) {
        refuse(daemonErrorFailed, QStringLiteral("not a schedule - a schedule with id '%1' "
                                                 "exists already")
                                      .arg(uuidText(schedule.id)));
        return;
    }
    // A schedule must name a layout that exists at the time it is added.
    if (!daemon_.appState().layoutWithId(schedule.layoutId)) {
        refuse(daemonErrorNotFound,
               QStringLiteral("no layout with id '%1'").arg(uuidText(schedule.layoutId)));
        return;
    }
    manager.addSchedule(schedule);
    storeScheduleChange(manager.lastChange(),
                        QStringLiteral("the new schedule '%1'").arg(schedule.name),
                        QStringLiteral("the schedule was not added - "));
}

void DaemonTriggers::RemoveSchedule(const QString& scheduleId) {
    const QUuid id = QUuid::fromString(scheduleId);
    ScheduleManager& manager = scheduleManager();
    const auto& all = manager.schedules();
    const auto found =
        std::ranges::find_if(all, [&](const LayoutSchedule& s) { return s.id == id; });
    // A null id is refused even if some schedule in the list carries a null id.
    if (id.isNull() || found == all.end()) {
        refuse(daemonErrorNotFound, QStringLiteral("no schedule with id '%1'").arg(scheduleId));
        return;
    }
    // Copied before removal, because removeSchedule may change the list that found points into;
    // the copy's name is then still readable for the log text.
    const LayoutSchedule schedule = *found;
    manager.removeSchedule(schedule);
    storeScheduleChange(manager.lastChange(),
                        QStringLiteral("the removal of schedule '%1'").arg(schedule.name),
                        QStringLiteral("the schedule was not removed - "));
}

} // namespace tavorin
