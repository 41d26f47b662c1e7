/*
 * Holds the add form's fields and decides from them whether a schedule can be added. Each setter
 * ignores unchanged or out-of-range values, emits its own signal and then calls updateCanAdd,
 * which builds the candidate through schedule() and signals only when the yes-or-no answer flips.
 * The chosen layout is kept as an id, not a position, and followStore maps it back to a picker
 * index whenever the store's layouts change. add() needs a manager from setManager and hides the
 * form when it succeeds.
 */
#include "ui/ScheduleForm.h"

#include "model/FieldRules.h"
#include "store/AppState.h"
#include "triggers/ScheduleManager.h"

#include <QLocale>

#include <algorithm>

namespace tavorin {

namespace {

// Seven flags, Monday first as in days_, for the weekday, weekend and every-day shortcuts.
const std::vector<bool> weekdays{true, true, true, true, true, false, false};
const std::vector<bool> weekends{false, false, false, false, false, true, true};
const std::vector<bool> everyDay(7, true);

} // namespace

// choices_ starts as the current list, so the first followStore only signals if the names really
// differ.
ScheduleForm::ScheduleForm(AppState& store, QObject* parent) : QObject(parent), store_(store) {
    choices_ = layoutChoices();
    connect(&store_, &AppState::layoutsChanged, this, &ScheduleForm::followStore);
}

void ScheduleForm::setManager(ScheduleManager* manager) {
    manager_ = manager;
    if (manager_)
        connect(manager_, &QObject::destroyed, this, &ScheduleForm::updateCanAdd);
    updateCanAdd();
}

void ScheduleForm::setName(const QString& name) {
    if (name == name_)
        return;
    name_ = name;
    Q_EMIT nameChanged();
    updateCanAdd();
}

QStringList ScheduleForm::layoutChoices() const {
    // Position 0 is the placeholder, so the layout at store position n sits at index n + 1.
    QStringList choices{tr("Select...")};
    for (const Layout& layout : store_.layouts())
        choices << layout.name;
    return choices;
}

int ScheduleForm::layoutIndex() const {
    if (!layoutId_)
        return 0;
    const std::vector<Layout>& layouts = store_.layouts();
    const auto it =
        std::ranges::find_if(layouts, [&](const Layout& l) { return l.id == *layoutId_; });
    // An id no longer in the store maps to 0, the same as no choice.
    return it == layouts.end() ? 0 : static_cast<int>(it - layouts.begin()) + 1;
}

void ScheduleForm::setLayoutIndex(int index) {
    const std::vector<Layout>& layouts = store_.layouts();
    // Choices hold one more entry than the store: with three layouts the valid indexes are 0 to 3,
    // and 3 is the last layout.
    if (index < 0 || index > static_cast<int>(layouts.size()) || index == layoutIndex())
        return;
    if (index == 0)
        layoutId_.reset();
    else
        layoutId_ = layouts[static_cast<size_t>(index - 1)].id;
    // Kept so followStore can tell whether the index it last reported still holds.
    index_ = index;
    Q_EMIT layoutIndexChanged();
    updateCanAdd();
}

void ScheduleForm::followStore() {
    // A layout removed while chosen leaves no choice rather than one the user did not make.
    if (layoutId_ && !store_.layoutWithId(*layoutId_))
        layoutId_.reset();
    const QStringList choices = layoutChoices();
    const int index = layoutIndex();
    if (choices != choices_) {
        choices_ = choices;
        Q_EMIT layoutChoicesChanged();
        // The picker's index is reset with its model: it is told again.
        index_ = index;
        Q_EMIT layoutIndexChanged();
    } else if (index != index_) {
        index_ = index;
        Q_EMIT layoutIndexChanged();
    }
    updateCanAdd();
}

void ScheduleForm::setTime(int& field, int value, int last, int step) {
    // Only exact multiples of the step pass: with minuteStep 5, 35 is accepted and 37 ignored; a
    // value equal to the field sends nothing.
    if (value < 0 || value > last || value % step != 0 || value == field)
        return;
    field = value;
    // One signal serves all four time fields, as they share one NOTIFY.
    Q_EMIT timesChanged();
    updateCanAdd();
}

void ScheduleForm::setStartHour(int hour) {
    setTime(startHour_, hour, 23, 1);
}

void ScheduleForm::setStartMinute(int minute) {
    setTime(startMinute_, minute, 59, minuteStep);
}

void ScheduleForm::setEndHour(int hour) {
    setTime(endHour_, hour, 23, 1);
}

void ScheduleForm::setEndMinute(int minute) {
    setTime(endMinute_, minute, 59, minuteStep);
}

QVariantList ScheduleForm::days() const {
    QVariantList list;
    for (bool day : days_)
        list.append(day);
    return list;
}

QStringList ScheduleForm::dayNames() const {
    QStringList names;
    // QLocale counts 1 as Monday through 7 as Sunday, matching the order of days_.
    for (int day = 1; day <= 7; ++day) // 1 is Monday
        names << QLocale().dayName(day, QLocale::LongFormat);
    return names;
}

void ScheduleForm::setDays(std::vector<bool> days) {
    if (days == days_)
        return;
    days_ = std::move(days);
    Q_EMIT daysChanged();
    updateCanAdd();
}

void ScheduleForm::toggleDay(int index) {
    if (index < 0 || index >= static_cast<int>(days_.size()))
        return;
    // Changed on a copy so setDays can compare it with days_ and signal only on a difference.
    std::vector<bool> days = days_;
    days[static_cast<size_t>(index)] = !days[static_cast<size_t>(index)];
    setDays(std::move(days));
}

void ScheduleForm::chooseWeekdays() {
    setDays(weekdays);
}

void ScheduleForm::chooseWeekends() {
    setDays(weekends);
}

void ScheduleForm::chooseEveryDay() {
    setDays(everyDay);
}

std::optional<LayoutSchedule> ScheduleForm::schedule() const {
    // No layout, a layout since removed from the store, or no day ticked describes no schedule.
    if (!layoutId_ || !store_.layoutWithId(*layoutId_) ||
        std::ranges::none_of(days_, std::identity()))
        return std::nullopt;
    // Such a window never opens (the command line refuses it for the same reason).
    if (startHour_ == endHour_ && startMinute_ == endMinute_)
        return std::nullopt;
    LayoutSchedule schedule;
    // Each call makes a new id, so the schedule updateCanAdd builds is thrown away and the one
    // built in add() is what reaches the manager.
    schedule.id = QUuid::createUuid();
    schedule.layoutId = *layoutId_;
    schedule.enabled = true;
    schedule.name = name_; // as typed: the user's spaces are theirs
    schedule.startHour = startHour_;
    schedule.startMinute = startMinute_;
    schedule.endHour = endHour_;
    schedule.endMinute = endMinute_;
    schedule.daysOfWeek = days_;
    // What the stored list's reader refuses (a blank or overlong name) would make the whole
    // list unreadable at the next start, so it is never added.
    if (scheduleProblem(schedule))
        return std::nullopt;
    return schedule;
}

bool ScheduleForm::canAdd() const {
    return canAdd_;
}

void ScheduleForm::updateCanAdd() {
    // The whole schedule, name check included, is rebuilt on every field change; without a manager
    // the answer is false.
    const bool can = manager_ && schedule().has_value();
    if (can == canAdd_)
        return;
    canAdd_ = can;
    Q_EMIT canAddChanged();
}

bool ScheduleForm::add() {
    // Built again at the moment of adding, so the decision rests on the fields and store as they
    // are now rather than on canAdd_.
    const std::optional<LayoutSchedule> made = schedule();
    if (!manager_ || !made)
        return false;
    manager_->addSchedule(*made);
    setOpen(false);
    return true;
}

void ScheduleForm::reset() {
    setName(QString());
    const std::vector<Layout>& layouts = store_.layouts();
    // With any layout saved the first one (index 1) is chosen; with none, index 0 leaves no choice
    // and the form cannot add.
    setLayoutIndex(layouts.empty() ? 0 : 1);
    setStartHour(9);
    setStartMinute(0);
    setEndHour(17);
    setEndMinute(0);
    // Setters that already hold the value return without signalling, so reopening an untouched
    // form emits nothing for those fields.
    setDays(weekdays);
}

void ScheduleForm::open() {
    // Reset before showing, so the form never opens with the previous entry in it.
    reset();
    setOpen(true);
}

void ScheduleForm::cancel() {
    setOpen(false);
}

void ScheduleForm::setOpen(bool open) {
    if (open == isOpen_)
        return;
    isOpen_ = open;
    Q_EMIT isOpenChanged();
}

} // namespace tavorin
