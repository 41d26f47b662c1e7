// The schedules: their list and on/off switch in the preferences, and the check that applies
// a schedule's layout once when its daily window opens. While switched on, the list is
// checked every 15 seconds; the first schedule in list order whose window holds the current
// local time is the active one, and its layout is applied when it becomes active.
#pragma once

#include "model/Layout.h"
#include "model/LayoutSchedule.h"
#include "store/PreferenceKeys.h"
#include "store/StoredList.h"
#include "triggers/LayoutAccess.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace tavorin {

class Clock;
class Preferences;

class ScheduleManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)

public:
    using ApplyLayout = std::function<QCoro::Task<>(Layout)>;

    static inline const QString storageKey = prefkeys::schedules;
    static inline const QString enabledKey = prefkeys::schedulesEnabled;
    static constexpr int checkIntervalMs = 15000;
    static constexpr int saveDelayMs = 500;

    // Loads the stored list and, when the feature is on, starts checking at once.
    ScheduleManager(Preferences& preferences, LayoutAccess layouts, const Clock& clock,
                    ApplyLayout apply, QObject* parent = nullptr);

    const std::vector<LayoutSchedule>& schedules() const { return list_.items(); }
    bool isEnabled() const { return isEnabled_; }
    // Stores the switch and starts or stops checking; switching on again while on restarts
    // checking, so a window that is open now is applied again.
    void setEnabled(bool enabled) { switchTo(enabled); }
    // The same; whether the switch reached the file (lastSaveError() says why not).
    bool switchTo(bool enabled);
    // Stores the switch as it is now again, after a failure; whether it reached the file.
    bool saveEnabled();
    // Takes back a switch the file does not hold, for a caller told it failed: as stored.
    void takeBackEnabled();
    const std::optional<LayoutSchedule>& activeSchedule() const { return activeSchedule_; }
    const std::optional<QUuid>& lastAppliedScheduleId() const { return lastAppliedScheduleId_; }
    bool isChecking() const { return checkTimer_.isActive(); }
    // Where the stored list that could not be read was copied to, or empty.
    QString unreadableCopyPath() const { return list_.unreadableCopyPath(); }
    // Why the stored list could not be read, or empty.
    QString loadError() const { return list_.loadError(); }

    void addSchedule(const LayoutSchedule& schedule);
    void removeSchedule(const LayoutSchedule& schedule); // by id
    void toggleSchedule(const QUuid& id);
    // Stores the changes not stored yet onto the list as stored now; whether that worked.
    bool saveSchedules();
    QString lastSaveError() const { return lastSaveError_; }
    // The last save failed only because another process holds the file's lock.
    bool lastSaveWaitsForLock() const { return lastSaveLocked_; }
    // Reads the stored list again (another process changed it), keeping unsaved changes.
    void reloadSchedules();
    // Each change of the list is named until it is stored; the newest one made.
    using ChangeId = StoredList<LayoutSchedule>::EditId;
    ChangeId lastChange() const { return list_.lastEditId(); }
    // Takes back a change not stored yet, as though it had never been made, for a caller told
    // it failed: no later save stores it. Changes made after it stay. `what` names it in the
    // log.
    void takeBack(ChangeId change, const QString& what);

    // One look at the clock; the timer calls it every 15 seconds.
    void checkSchedules();

Q_SIGNALS:
    void schedulesChanged();
    void isEnabledChanged();
    void activeScheduleChanged();

private:
    void loadSchedules();
    void startChecking();
    void stopChecking();
    void applySchedule(const LayoutSchedule& schedule);
    void setActiveSchedule(std::optional<LayoutSchedule> schedule);
    // Every change of the list: observers are told and a save follows after a quiet 500 ms.
    ChangeId change(StoredList<LayoutSchedule>::Edit edit);

    Preferences& preferences_;
    LayoutAccess layouts_;
    const Clock& clock_;
    ApplyLayout apply_;
    StoredList<LayoutSchedule> list_;
    bool isEnabled_ = false;
    std::optional<LayoutSchedule> activeSchedule_;
    std::optional<QUuid> lastAppliedScheduleId_;
    QTimer checkTimer_;
    QTimer saveTimer_;
    QString lastSaveError_;
    bool lastSaveLocked_ = false;
};

// How schedules are kept in the preferences file.
ListFormat<LayoutSchedule> schedulesFormat();

} // namespace tavorin
