// Hotkeys and schedules of the local store access: the preferences file itself, for when no
// Tavorin is running to take the change.
#include "app/StoreAccess.h"

#include "model/ScheduleJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"

namespace tavorin {

namespace {

// An empty `problem` means the list is usable, possibly empty; otherwise the list is empty and
// `problem` says why.
struct StoredSchedules {
    std::vector<LayoutSchedule> schedules;
    QString problem;
};

// With nothing stored, the result is an empty list and no problem. Bytes that do not decode give
// an empty list plus the decoder's error, so callers can tell "none scheduled" from "unreadable".
StoredSchedules readSchedules(Preferences& prefs) {
    const auto stored = prefs.bytes(prefkeys::schedules);
    if (!stored)
        return {};
    SchedulesDecoding decoded = decodeSchedules(*stored);
    if (!decoded.ok)
        return {{}, QStringLiteral("the stored schedules could not be read - ") + decoded.error};
    return {std::move(decoded.schedules), {}};
}

} // namespace

// The base store access changes no hotkey and returns a default-constructed change.
HotkeyChange StoreAccess::setHotkey(const QUuid&, std::optional<KeyCombination>) {
    return {};
}

QString StoreAccess::schedulesProblem() {
    return QStringLiteral("schedules cannot be reached this way");
}

// Sets the display string, modifiers and key code together, or clears all three. The change counts
// as stored only if saving the layouts succeeds.
HotkeyChange LocalStoreAccess::setHotkey(const QUuid& layoutId,
                                         std::optional<KeyCombination> combination) {
    AppState& state = appState();
    if (combination)
        state.setHotkey(layoutId,
                        hotkeyDisplayString(combination->modifierFlags, combination->keyCode),
                        combination->modifierFlags, combination->keyCode);
    else
        state.setHotkey(layoutId, std::nullopt, std::nullopt, std::nullopt);
    HotkeyChange change;
    change.stored = state.saveLayouts();
    return change;
}

// Reads and decodes the preference again on every call. An unreadable list comes back empty here,
// and its reason comes from schedulesProblem.
std::vector<LayoutSchedule> LocalStoreAccess::schedules() {
    return readSchedules(*prefs_).schedules;
}

QString LocalStoreAccess::schedulesProblem() {
    return readSchedules(*prefs_).problem;
}

bool LocalStoreAccess::schedulesEnabled() {
    return prefs_->boolean(prefkeys::schedulesEnabled);
}

bool LocalStoreAccess::setSchedulesEnabled(bool enabled) {
    return prefs_->setBoolean(prefkeys::schedulesEnabled, enabled);
}

bool LocalStoreAccess::addSchedule(const LayoutSchedule& schedule) {
    StoredSchedules stored = readSchedules(*prefs_);
    if (!stored.problem.isEmpty())
        return false; // never write over a list that could not be read
    stored.schedules.push_back(schedule);
    return prefs_->setBytes(prefkeys::schedules, encodeSchedules(stored.schedules));
}

bool LocalStoreAccess::removeSchedule(const LayoutSchedule& schedule) {
    StoredSchedules stored = readSchedules(*prefs_);
    if (!stored.problem.isEmpty())
        return false;
    // Matches by id alone, so every stored schedule with that id is dropped. An id that is absent
    // still rewrites the unchanged list.
    std::erase_if(stored.schedules, [&](const LayoutSchedule& s) { return s.id == schedule.id; });
    return prefs_->setBytes(prefkeys::schedules, encodeSchedules(stored.schedules));
}

} // namespace tavorin
