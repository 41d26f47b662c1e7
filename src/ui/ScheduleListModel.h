// The schedules as the scheduling page lists them, one row per schedule in the manager's
// order. It follows the manager and the layout store with row-level changes (insert, remove,
// move, data changed), never a reset, so a row's controls keep their focus while others change.
#pragma once

#include "triggers/ScheduleManager.h"

#include "model/LayoutSchedule.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace tavorin {

class AppState;

class ScheduleListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The schedule list comes from the running Tavorin.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        SubtitleRole, // layout name • time range • days
        EnabledRole,
        ActiveRole, // the manager's last check found this schedule
    };
    Q_ENUM(Role)

    explicit ScheduleListModel(AppState& store, QObject* parent = nullptr);

    // Starts following `manager` (null: no schedules).
    void follow(ScheduleManager* manager);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    // By the row's id, so a row that moved meanwhile is still the one meant.
    Q_INVOKABLE void toggle(const QString& scheduleId);
    Q_INVOKABLE void remove(const QString& scheduleId);

Q_SIGNALS:
    void countChanged();

private:
    void followManager();
    void followActive();
    QString subtitle(const LayoutSchedule& schedule) const;
    std::optional<LayoutSchedule> rowWithId(const QString& scheduleId) const;

    AppState& store_;
    QPointer<ScheduleManager> manager_;
    std::vector<LayoutSchedule> rows_;
    std::optional<QUuid> activeId_;
};

} // namespace tavorin
