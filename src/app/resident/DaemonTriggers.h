// The triggers of the running daemon: layout hotkeys and the quick-switcher combination
// registered half a second after start-up, the schedules started after two seconds, and the
// session-bus methods (com.brontel.Tavorin.Triggers on /com/brontel/Tavorin/Triggers) through
// which the command line changes hotkeys and schedules while the daemon owns them.
#pragma once

#include "store/AppState.h"
#include "triggers/ScheduleManager.h"

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace tavorin {

class Daemon;
class HotkeyManager;
class HotkeyService;
class Preferences;

inline const QString triggersObjectPath = QStringLiteral("/com/brontel/Tavorin/Triggers");
inline const QString triggersInterfaceName = QStringLiteral("com.brontel.Tavorin.Triggers");

class DaemonTriggers : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brontel.Tavorin.Triggers")
public:
    // `hotkeys` may be null where the session offers no global hotkeys.
    DaemonTriggers(Daemon& daemon, HotkeyService* hotkeys, Preferences& preferences,
                   QObject* parent = nullptr);
    ~DaemonTriggers() override;

    // Puts the start-up and termination steps into the daemon's hooks; before daemon.start().
    void attach();

    // Made on first use, like every manager; null without a hotkey service.
    HotkeyManager* hotkeyManager();
    ScheduleManager& scheduleManager();

public Q_SLOTS:
    // Stores the combination on the layout (given by id) and registers it at once, as the
    // layout card does; the hotkey service's status (0: the combination is held).
    int SetHotkey(const QString& layoutId, qulonglong modifierFlags, uint keyCode);
    // Clears the layout's combination and releases it.
    void ClearHotkey(const QString& layoutId);

    // The schedules document, as stored.
    QString Schedules();
    bool SchedulesEnabled();
    void SetSchedulesEnabled(bool enabled);
    // Adds the one schedule of a schedules document of length 1.
    void AddSchedule(const QString& document);
    void RemoveSchedule(const QString& scheduleId);

private:
    bool refuse(const QString& error, const QString& message);
    QString unreadableSchedules();
    // Each stores a change just made before the caller hears of it. While another process
    // holds the file's lock the answer waits (StoreRetry), the daemon does not; a change that
    // cannot be stored is taken back (`what` names it in the log) and the caller gets
    // `failure` with the reason, so it never is stored later.
    // True when stored at once: the method answers. Otherwise the caller is answered here,
    // after a delayed store with what `onStored` gives (it does what must follow the store).
    // `afterTakeBack` undoes what went before the store when the change is taken back.
    bool storeLayoutChange(AppState::ChangeId change, const QString& what, const QString& failure,
                           std::function<QVariantList()> onStored,
                           std::function<void()> afterTakeBack = {});
    void storeScheduleChange(ScheduleManager::ChangeId change, const QString& what,
                             const QString& failure);

    Daemon& daemon_;
    HotkeyService* hotkeyService_;
    Preferences& preferences_;
    std::unique_ptr<HotkeyManager> hotkeyManager_;
    std::unique_ptr<ScheduleManager> scheduleManager_;
};

} // namespace tavorin
