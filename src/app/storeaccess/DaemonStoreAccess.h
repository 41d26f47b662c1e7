// The stores of the running daemon, reached over the session bus: while a daemon runs it owns
// the stores, and whatever a command changes must go through it.
#pragma once

#include "app/storeaccess/StoreAccess.h"

#include <QDBusConnection>

#include <memory>

namespace tavorin {

class DaemonStoreAccess final : public StoreAccess {
public:
    // The daemon of this user's session bus, or nothing when none runs (or there is no
    // session bus: a command never starts one).
    static std::unique_ptr<StoreAccess> connectToRunningDaemon();
    static std::unique_ptr<StoreAccess> connectToRunningDaemon(QDBusConnection bus);
    // The daemon on the bus at `address` (the one the resident lock records), or nothing
    // with the reason in `problem`.
    static std::unique_ptr<StoreAccess> connectToAddress(const QString& address, QString* problem);

    explicit DaemonStoreAccess(QDBusConnection bus);

    std::vector<Layout> layouts() override;
    QString layoutsProblem() override;
    StoreResult addLayout(const Layout& layout) override;
    LayoutsImport importLayouts(const QByteArray& document) override;
    std::optional<QByteArray> exportLayouts() override;
    // Asks the daemon for the listing alone; a daemon of an earlier version sends every layout.
    std::optional<QJsonArray> layoutListing(QString* problem) override;
    std::optional<std::vector<DisplayProfile>> profiles(QString* problem) override;
    std::optional<DisplayProfile> saveProfile(const QString& name, const QString& layout,
                                              QString* problem) override;
    bool setAutoApply(bool enabled, QString* problem) override;
    bool isResident() const override { return true; }
    std::optional<ResidentApply> applyThroughResident(const Layout& layout) override;
    std::optional<ResidentUndo> undoThroughResident() override;

    // A hotkey change is registered or released by the daemon at once.
    HotkeyChange setHotkey(const QUuid& layoutId,
                           std::optional<KeyCombination> combination) override;
    std::vector<LayoutSchedule> schedules() override;
    QString schedulesProblem() override;
    bool schedulesEnabled() override;
    StoreResult setSchedulesEnabled(bool enabled) override;
    StoreResult addSchedule(const LayoutSchedule& schedule) override;
    StoreResult removeSchedule(const LayoutSchedule& schedule) override;

private:
    // Calls a method of the daemon; the reply, with a readable `problem` on failure.
    QDBusMessage call(const QString& method, const QVariantList& arguments, QString* problem,
                      int timeoutMs = 0);
    // The same on the daemon's triggers object.
    QDBusMessage callTriggers(const QString& method, const QVariantList& arguments,
                              QString* problem);
    // `timeoutMs` 0: the method's usual bound.
    QDBusMessage callObject(const QString& path, const QString& interface, const QString& method,
                            const QVariantList& arguments, QString* problem, int timeoutMs = 0);
    // The outcome of a change sent to the daemon, with its message when it refused.
    static StoreResult resultOf(const QDBusMessage& reply, const QString& problem);

    // Whether the bus can hand over open files.
    bool passesFiles() const;

    QDBusConnection bus_;
    // Each list is asked for once per change: a command checks the problem, then reads the
    // list, and both come from the same answer.
    const std::vector<Layout>& readLayouts();
    const std::vector<LayoutSchedule>& readSchedules();

    std::optional<std::vector<Layout>> layouts_;
    std::optional<std::vector<LayoutSchedule>> schedules_;
    QString problem_;          // of the last layout read
    QString schedulesProblem_; // of the last schedules read
};

} // namespace tavorin
