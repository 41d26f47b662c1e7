/*
 * Connects the scheduling page to a schedule manager found through the lookup: the first pageShown
 * that finds one attaches it, and attach points the list, the form and the change signals at it.
 * manager_ is a QPointer, so once the manager is destroyed, available and isEnabled read false.
 */
#include "ui/ScheduleEditor.h"

#include "triggers/ScheduleManager.h"
#include "ui/ScheduleForm.h"
#include "ui/ScheduleListModel.h"

namespace tavorin {

ScheduleEditor::ScheduleEditor(AppState& store, ManagerLookup lookup, QObject* parent)
    : QObject(parent), lookup_(std::move(lookup)),
      list_(std::make_unique<ScheduleListModel>(store)),
      form_(std::make_unique<ScheduleForm>(store)) {}

ScheduleEditor::~ScheduleEditor() = default;

bool ScheduleEditor::isEnabled() const {
    return manager_ && manager_->isEnabled();
}

void ScheduleEditor::setEnabled(bool enabled) {
    if (manager_ && enabled != manager_->isEnabled())
        manager_->setEnabled(enabled);
}

void ScheduleEditor::pageShown() {
    if (!manager_ && lookup_)
        attach(lookup_());
    form_->cancel();
}

void ScheduleEditor::attach(ScheduleManager* manager) {
    if (!manager)
        return;
    manager_ = manager;
    connect(manager, &ScheduleManager::isEnabledChanged, this, &ScheduleEditor::isEnabledChanged);
    // By the time destroyed is sent the QPointer reads null, so these signals make the page reread
    // both values as false.
    connect(manager, &QObject::destroyed, this, [this] {
        Q_EMIT availableChanged();
        Q_EMIT isEnabledChanged();
    });
    list_->follow(manager);
    form_->setManager(manager);
    Q_EMIT availableChanged();
    // Before attaching, isEnabled read false, so only a manager that is already on changes what
    // the page shows.
    if (manager->isEnabled())
        Q_EMIT isEnabledChanged();
}

} // namespace tavorin
