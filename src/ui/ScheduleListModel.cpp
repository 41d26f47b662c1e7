/*
 * Mirrors the manager's schedules into rows_ with row-level model signals. followManager
 * reconciles rows_ with the manager's list in three passes (drop ids that are gone, then keep,
 * move up or insert at each target position, then trim what is left over) and ends with
 * followActive, which tracks the active schedule's id and refreshes only the rows whose ActiveRole
 * flipped. follow switches managers and reconciles at once; the manager's destruction reconciles
 * to an empty list. Layout changes refresh only the subtitles.
 */
#include "ui/ScheduleListModel.h"

#include "store/AppState.h"
#include "support/BidiText.h"
#include "support/UuidText.h"
#include "triggers/ScheduleManager.h"

#include <algorithm>

namespace tavorin {

ScheduleListModel::ScheduleListModel(AppState& store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    // Layout names show in every subtitle: a rename or a removal changes them.
    connect(&store_, &AppState::layoutsChanged, this, [this] {
        // index(0) would be invalid with no rows, so an empty list sends nothing.
        if (!rows_.empty())
            Q_EMIT dataChanged(index(0), index(count() - 1), {SubtitleRole});
    });
}

void ScheduleListModel::follow(ScheduleManager* manager) {
    if (manager == manager_)
        return;
    // Every connection from the old manager to this model goes, so its signals no longer reconcile
    // rows.
    if (manager_)
        disconnect(manager_, nullptr, this, nullptr);
    manager_ = manager;
    if (manager_) {
        connect(manager_, &ScheduleManager::schedulesChanged, this,
                &ScheduleListModel::followManager);
        connect(manager_, &ScheduleManager::activeScheduleChanged, this,
                &ScheduleListModel::followActive);
        // At destruction manager_ already reads null, so followManager reconciles against the
        // empty list and removes every row.
        connect(manager_, &QObject::destroyed, this, &ScheduleListModel::followManager);
    }
    followManager();
}

int ScheduleListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> ScheduleListModel::roleNames() const {
    return {
        {IdRole, "scheduleId"},           {NameRole, "name"},     {SubtitleRole, "subtitle"},
        {EnabledRole, "scheduleEnabled"}, {ActiveRole, "active"},
    };
}

QVariant ScheduleListModel::data(const QModelIndex& index, int role) const {
    // Refuses rows outside rows_ and child indexes before rows_ is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LayoutSchedule& schedule = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return schedule.name;
    case IdRole:
        return uuidText(schedule.id);
    case SubtitleRole:
        return subtitle(schedule);
    case EnabledRole:
        return schedule.enabled;
    case ActiveRole:
        // An empty activeId_ equals no id, so then no row is active.
        return activeId_ == schedule.id;
    default:
        return {};
    }
}

QString ScheduleListModel::subtitle(const LayoutSchedule& schedule) const {
    const std::optional<Layout> layout = store_.layoutWithId(schedule.layoutId);
    // A schedule whose layout is no longer in the store still shows, under a fallback name.
    const QString layoutName = layout ? layout->name : tr("Unknown Layout");
    const QString separator = QStringLiteral(" • ");
    return isolatedText(layoutName) + separator + schedule.timeRangeText() + separator +
           schedule.daysText();
}

std::optional<LayoutSchedule> ScheduleListModel::rowWithId(const QString& scheduleId) const {
    // Text that is not a uuid parses to a null id, which the check below refuses even if some row
    // carried a null id.
    const QUuid id = QUuid::fromString(scheduleId);
    const auto it = std::ranges::find_if(rows_, [&](const auto& s) { return s.id == id; });
    if (id.isNull() || it == rows_.end())
        return std::nullopt;
    return *it;
}

void ScheduleListModel::toggle(const QString& scheduleId) {
    if (const auto schedule = rowWithId(scheduleId); schedule && manager_)
        manager_->toggleSchedule(schedule->id);
}

void ScheduleListModel::remove(const QString& scheduleId) {
    if (const auto schedule = rowWithId(scheduleId); schedule && manager_)
        manager_->removeSchedule(*schedule);
}

void ScheduleListModel::followManager() {
    // Gives the reference an empty list to bind when there is no manager, so every row is removed.
    static const std::vector<LayoutSchedule> none;
    const std::vector<LayoutSchedule>& target = manager_ ? manager_->schedules() : none;
    const int before = count();

    // Schedules gone leave first, from the back so rows keep their numbers.
    for (int row = count() - 1; row >= 0; --row) {
        const QUuid id = rows_[static_cast<size_t>(row)].id;
        if (std::ranges::none_of(target, [&](const auto& s) { return s.id == id; })) {
            beginRemoveRows({}, row, row);
            rows_.erase(rows_.begin() + row);
            endRemoveRows();
        }
    }
    // Then each position takes its schedule: already there, moved up from further on, or new.
    for (size_t position = 0; position < target.size(); ++position) {
        const LayoutSchedule& schedule = target[position];
        const int row = static_cast<int>(position);
        // Example: rows A B C against target C A B. Position 0 finds C at row 2 and moves it up,
        // giving C A B; positions 1 and 2 then already match.
        if (position >= rows_.size() || rows_[position].id != schedule.id) {
            const auto later =
                std::find_if(rows_.begin() + row, rows_.end(),
                             [&](const LayoutSchedule& s) { return s.id == schedule.id; });
            if (later != rows_.end()) {
                const int from = static_cast<int>(later - rows_.begin());
                // The search starts at row, so from is always after row and the move's destination
                // is row itself.
                beginMoveRows({}, from, from, {}, row);
                LayoutSchedule moved = std::move(*later);
                rows_.erase(later);
                rows_.insert(rows_.begin() + row, std::move(moved));
                endMoveRows();
            } else {
                beginInsertRows({}, row, row);
                rows_.insert(rows_.begin() + row, schedule);
                endInsertRows();
            }
        }
        // Same id with changed contents (renamed, toggled, retimed): every role of that row is
        // refreshed.
        if (!(rows_[position] == schedule)) {
            rows_[position] = schedule;
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
    // Rows past the list's end repeat ids already placed.
    if (rows_.size() > target.size()) {
        beginRemoveRows({}, static_cast<int>(target.size()), count() - 1);
        rows_.resize(target.size());
        endRemoveRows();
    }
    // countChanged compares only the count before and after, so a pass that removes one and
    // inserts one sends none.
    if (count() != before)
        Q_EMIT countChanged();
    // Runs after every reconcile, since a row added or removed may carry the active id.
    followActive();
}

void ScheduleListModel::followActive() {
    std::optional<QUuid> active;
    if (manager_ && manager_->activeSchedule())
        active = manager_->activeSchedule()->id;
    if (active == activeId_)
        return;
    const std::optional<QUuid> previous = std::exchange(activeId_, active);
    for (int row = 0; row < count(); ++row) {
        const QUuid& id = rows_[static_cast<size_t>(row)].id;
        // Only the row losing and the row gaining ActiveRole are refreshed; an empty id on either
        // side matches no row.
        if (id == previous || id == activeId_)
            Q_EMIT dataChanged(index(row), index(row), {ActiveRole});
    }
}

} // namespace tavorin
