// Hotkeys and schedules of the local store access: the preferences file itself, for when no
// Tavorin is running to take the change.
#include "app/storeaccess/StoreAccess.h"

#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "store/StoredList.h"
#include "triggers/ScheduleManager.h"

namespace tavorin {

namespace {

// Empty when the list loaded; otherwise the load error, with the path of the kept copy of the
// unreadable data appended when there is one.
QString problemOf(const StoredList<LayoutSchedule>& list) {
    if (list.loadError().isEmpty())
        return {};
    QString problem =
        QStringLiteral("the stored schedules could not be read - ") + list.loadError();
    if (!list.unreadableCopyPath().isEmpty())
        problem += QStringLiteral("; a copy of them is kept at ") + list.unreadableCopyPath();
    return problem;
}

// Applies one change to the stored schedules, read afresh under the lock; a list that cannot
// be read is never written over.
StoreResult changeSchedules(Preferences& prefs, StoredList<LayoutSchedule>::Edit edit) {
    // A new list for each change, so the edit applies to what is stored at this moment and not to
    // an earlier read.
    StoredList<LayoutSchedule> list(prefs, schedulesFormat());
    list.load();
    // Refusing here keeps the edit from being applied to an empty list and saved over data that
    // could not be read.
    if (!list.loadError().isEmpty())
        return StoreResult::failed(problemOf(list));
    list.edit(std::move(edit));
    const ListSave saved = list.save();
    if (!saved.ok())
        return StoreResult::failed(QStringLiteral("the schedules could not be stored - ") +
                                   saved.error);
    return StoreResult::done();
}

} // namespace

// Defaults for accesses that do not override them; the three schedule changes fail with whatever
// schedulesProblem returns, so a subclass overriding only schedulesProblem changes their message.
HotkeyChange StoreAccess::setHotkey(const QUuid&, std::optional<KeyCombination>) {
    // Not stored, with the reason, not live and with no registration status.
    return {false, QStringLiteral("hotkeys cannot be reached this way"), false, std::nullopt};
}

StoreResult StoreAccess::setSchedulesEnabled(bool) {
    return StoreResult::failed(schedulesProblem());
}

StoreResult StoreAccess::addSchedule(const LayoutSchedule&) {
    return StoreResult::failed(schedulesProblem());
}

StoreResult StoreAccess::removeSchedule(const LayoutSchedule&) {
    return StoreResult::failed(schedulesProblem());
}

QString StoreAccess::schedulesProblem() {
    return QStringLiteral("schedules cannot be reached this way");
}

HotkeyChange LocalStoreAccess::setHotkey(const QUuid& layoutId,
                                         std::optional<KeyCombination> combination) {
    AppState& state = appState();
    // The display string is built from the same modifiers and key code that are stored beside it;
    // with no combination all three are cleared.
    if (combination)
        state.setHotkey(layoutId,
                        hotkeyDisplayString(combination->modifierFlags, combination->keyCode),
                        combination->modifierFlags, combination->keyCode);
    else
        state.setHotkey(layoutId, std::nullopt, std::nullopt, std::nullopt);
    HotkeyChange change;
    // `live` stays false: no running process took the change.
    change.stored = state.saveLayouts();
    if (!change.stored)
        change.error = QStringLiteral("the layout could not be stored - ") + state.lastSaveError();
    return change;
}

// A load error does not show here; callers learn of it through schedulesProblem.
std::vector<LayoutSchedule> LocalStoreAccess::schedules() {
    StoredList<LayoutSchedule> list(*prefs_, schedulesFormat());
    list.load();
    return list.items();
}

QString LocalStoreAccess::schedulesProblem() {
    // The file itself is checked first because the schedules list is loaded from it.
    if (const QString problem = fileProblem(); !problem.isEmpty())
        return problem;
    StoredList<LayoutSchedule> list(*prefs_, schedulesFormat());
    list.load();
    return problemOf(list);
}

bool LocalStoreAccess::schedulesEnabled() {
    return prefs_->boolean(prefkeys::schedulesEnabled);
}

StoreResult LocalStoreAccess::setSchedulesEnabled(bool enabled) {
    // A failed write leaves the reason from the preferences in the message.
    if (!prefs_->setBoolean(prefkeys::schedulesEnabled, enabled))
        return StoreResult::failed(QStringLiteral("the setting could not be stored - ") +
                                   prefs_->lastWriteError());
    return StoreResult::done();
}

// Appends without looking for an existing id, so adding the same schedule twice stores two
// entries.
StoreResult LocalStoreAccess::addSchedule(const LayoutSchedule& schedule) {
    return changeSchedules(
        *prefs_, [schedule](std::vector<LayoutSchedule>& list) { list.push_back(schedule); });
}

StoreResult LocalStoreAccess::removeSchedule(const LayoutSchedule& schedule) {
    // Matches by id alone, so every entry with that id goes; an id that is not there leaves the
    // list as it was, and it is still saved.
    return changeSchedules(*prefs_, [id = schedule.id](std::vector<LayoutSchedule>& list) {
        std::erase_if(list, [&](const LayoutSchedule& s) { return s.id == id; });
    });
}

} // namespace tavorin
