// The fields of the scheduling page's add form and the rules that let it add: a name, one of
// the saved layouts, a daily window in five-minute steps and the days of the week. The layout
// choice follows the store, so a layout removed while chosen goes back to no choice.
#pragma once

#include "triggers/ScheduleManager.h"

#include "model/LayoutSchedule.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace tavorin {

class AppState;

class ScheduleForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The schedule form comes from the running Tavorin.")
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // "Select..." first, then each layout's name in store order.
    Q_PROPERTY(QStringList layoutChoices READ layoutChoices NOTIFY layoutChoicesChanged)
    // Index into layoutChoices; 0 is no layout.
    Q_PROPERTY(int layoutIndex READ layoutIndex WRITE setLayoutIndex NOTIFY layoutIndexChanged)
    Q_PROPERTY(int startHour READ startHour WRITE setStartHour NOTIFY timesChanged)
    Q_PROPERTY(int startMinute READ startMinute WRITE setStartMinute NOTIFY timesChanged)
    Q_PROPERTY(int endHour READ endHour WRITE setEndHour NOTIFY timesChanged)
    Q_PROPERTY(int endMinute READ endMinute WRITE setEndMinute NOTIFY timesChanged)
    // Seven booleans, Monday first.
    Q_PROPERTY(QVariantList days READ days NOTIFY daysChanged)
    // The full weekday names of the user's locale, Monday first, for screen readers.
    Q_PROPERTY(QStringList dayNames READ dayNames CONSTANT)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY canAddChanged)

public:
    static constexpr int minuteStep = 5;

    explicit ScheduleForm(AppState& store, QObject* parent = nullptr);

    // Where add() puts the new schedule (null: nowhere, and nothing can be added).
    void setManager(ScheduleManager* manager);

    bool isOpen() const { return isOpen_; }
    QString name() const { return name_; }
    void setName(const QString& name);
    QStringList layoutChoices() const;
    int layoutIndex() const;
    void setLayoutIndex(int index);
    std::optional<QUuid> layoutId() const { return layoutId_; }
    int startHour() const { return startHour_; }
    int startMinute() const { return startMinute_; }
    int endHour() const { return endHour_; }
    int endMinute() const { return endMinute_; }
    // Hours outside 0-23 and minutes that are not a five-minute step of the hour are ignored.
    void setStartHour(int hour);
    void setStartMinute(int minute);
    void setEndHour(int hour);
    void setEndMinute(int minute);
    QVariantList days() const;
    QStringList dayNames() const;
    bool canAdd() const;

    // A fresh form (no name, the first layout, 09:00 to 17:00 on weekdays), shown.
    Q_INVOKABLE void open();
    // Hidden; the fields stay as they are until the next open().
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void toggleDay(int index); // 0 is Monday
    Q_INVOKABLE void chooseWeekdays();
    Q_INVOKABLE void chooseWeekends();
    Q_INVOKABLE void chooseEveryDay();
    // Adds the schedule the fields describe and hides the form; false when they cannot.
    Q_INVOKABLE bool add();

    // The schedule the fields describe, with a new id; empty when they describe none.
    std::optional<LayoutSchedule> schedule() const;

Q_SIGNALS:
    void isOpenChanged();
    void nameChanged();
    void layoutChoicesChanged();
    void layoutIndexChanged();
    void timesChanged();
    void daysChanged();
    void canAddChanged();

private:
    void reset();
    void setOpen(bool open);
    void setDays(std::vector<bool> days);
    void setTime(int& field, int value, int last, int step);
    void followStore();
    // Every field change: canAddChanged only when the answer changed.
    void updateCanAdd();

    AppState& store_;
    QPointer<ScheduleManager> manager_;
    bool isOpen_ = false;
    QString name_;
    std::optional<QUuid> layoutId_;
    int startHour_ = 9;
    int startMinute_ = 0;
    int endHour_ = 17;
    int endMinute_ = 0;
    std::vector<bool> days_{true, true, true, true, true, false, false};
    bool canAdd_ = false;
    // As last told, so a store change that leaves them alone (a window moved in a layout)
    // does not rebuild the picker under the user.
    QStringList choices_;
    int index_ = 0;
};

} // namespace tavorin
