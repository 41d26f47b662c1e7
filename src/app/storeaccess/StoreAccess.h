// How commands reach the stores. Today they work on the preferences file directly; when a
// resident Tavorin owns the stores, openStoreAccess() hands out a version that asks it instead,
// so nothing a command changes is lost when the resident process saves its own copy.
#pragma once

#include "engine/LayoutEngine.h"
#include "model/Display.h"
#include "model/Layout.h"
#include "model/LayoutSchedule.h"
#include "store/AppState.h"
#include "triggers/KeyCombination.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tavorin {

class Clock;
class Preferences;
class ScreenSource;

// What a change of the stores came to: done, or why not, in words for the user. Every
// access reports every failure this way, the daemon's own message included.
struct StoreResult {
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
    static StoreResult done() { return {}; }
    static StoreResult failed(QString why) {
        return {why.isEmpty() ? QStringLiteral("no reason was given") : std::move(why)};
    }
};

// What became of a layout handed to the running Tavorin to apply.
struct ResidentApply {
    QString error; // why it was not applied there, or empty
    // What the run did; none from an earlier version, which does not say.
    std::optional<ApplySummary> summary;
};

// What became of undo asked of the running Tavorin.
struct ResidentUndo {
    QString error;      // why nothing was undone, or empty
    QString layoutName; // whose run was undone
    ApplySummary summary;
};

// What became of a hotkey change.
struct HotkeyChange {
    bool stored = false;
    QString error;                            // why not, when not stored and not refused
    bool live = false;                        // a running Tavorin took the change at once
    std::optional<qint32> registrationStatus; // its answer when it registered the combination;
                                              // non-zero: not taken, and so not stored
};

class StoreAccess {
public:
    virtual ~StoreAccess() = default;

    virtual std::vector<Layout> layouts() = 0;
    // Why the stored layouts could not be read, or empty when they could.
    virtual QString layoutsProblem() = 0;
    // Changes are stored before these return.
    virtual StoreResult addLayout(const Layout& layout) = 0;
    virtual LayoutsImport importLayouts(const QByteArray& document) = 0;
    virtual std::optional<QByteArray> exportLayouts() = 0;
    // What `tavorin layouts` shows of each layout, in list order (LayoutListing.h); none, with
    // the reason in `problem`, when the layouts cannot be read.
    virtual std::optional<QJsonArray> layoutListing(QString* problem);

    // Sets (or, with none, clears) a layout's hotkey the way the layout card does. Accesses
    // that cannot reach hotkeys or schedules keep these defaults, which refuse.
    virtual HotkeyChange setHotkey(const QUuid& layoutId,
                                   std::optional<KeyCombination> combination);

    virtual std::vector<LayoutSchedule> schedules() { return {}; }
    // Why the stored schedules could not be read, or empty when they could.
    virtual QString schedulesProblem();
    virtual bool schedulesEnabled() { return false; }
    virtual StoreResult setSchedulesEnabled(bool);
    virtual StoreResult addSchedule(const LayoutSchedule&);
    virtual StoreResult removeSchedule(const LayoutSchedule&); // by id

    // Display profiles. Failures leave a readable `problem`.
    virtual std::optional<std::vector<DisplayProfile>> profiles(QString* problem) = 0;
    // Saves the displays connected now as a profile (the suggested name when `name` is empty)
    // with the layout named or identified by `layout` (none when empty).
    virtual std::optional<DisplayProfile> saveProfile(const QString& name, const QString& layout,
                                                      QString* problem) = 0;
    // The switch for automatic application when a profile is recognised.
    virtual bool setAutoApply(bool enabled, QString* problem) = 0;

    // Whether a running Tavorin answers for the stores.
    virtual bool isResident() const { return false; }
    // Applies the layout in the running Tavorin, queued with its own runs and answered once
    // the run has ended; none where no Tavorin runs, and the caller runs its own engine.
    virtual std::optional<ResidentApply> applyThroughResident(const Layout&) {
        return std::nullopt;
    }

    // Undoes the last run of the running Tavorin; none where no Tavorin runs (runs of a
    // command's own engine are not kept).
    virtual std::optional<ResidentUndo> undoThroughResident() { return std::nullopt; }

    // Things the user must hear of once, such as a damaged file that was moved aside.
    virtual QStringList takeNotices() { return {}; }
};

// Works on the preferences file of this user directly.
class LocalStoreAccess final : public StoreAccess {
public:
    LocalStoreAccess(const QString& preferencesPath, const Clock& clock);
    ~LocalStoreAccess() override;

    std::vector<Layout> layouts() override;
    QString layoutsProblem() override;
    StoreResult addLayout(const Layout& layout) override;
    LayoutsImport importLayouts(const QByteArray& document) override;
    std::optional<QByteArray> exportLayouts() override;
    // Hotkeys and schedules: LocalTriggerAccess.cpp.
    HotkeyChange setHotkey(const QUuid& layoutId,
                           std::optional<KeyCombination> combination) override;
    std::vector<LayoutSchedule> schedules() override;
    QString schedulesProblem() override;
    bool schedulesEnabled() override;
    StoreResult setSchedulesEnabled(bool enabled) override;
    StoreResult addSchedule(const LayoutSchedule& schedule) override;
    StoreResult removeSchedule(const LayoutSchedule& schedule) override;

    std::optional<std::vector<DisplayProfile>> profiles(QString* problem) override;
    std::optional<DisplayProfile> saveProfile(const QString& name, const QString& layout,
                                              QString* problem) override;
    bool setAutoApply(bool enabled, QString* problem) override;

    QStringList takeNotices() override;

    Preferences& preferences() { return *prefs_; }
    AppState& appState();
    // The desktop's screens, which saving a profile reads; without them it cannot be saved.
    void setScreens(ScreenSource* screens) { screens_ = screens; }

private:
    // Why the preferences file itself cannot be read, or empty.
    QString fileProblem();

    std::unique_ptr<Preferences> prefs_;
    const Clock& clock_;
    std::unique_ptr<AppState> appState_; // made on first use: loading logs
    ScreenSource* screens_ = nullptr;
};

// Why the preferences file itself cannot be read (not a regular file, no permission), in the
// words every command reports it with, or empty.
QString preferencesFileProblem(const Preferences& preferences);

// The access commands use: the running daemon of this user when there is one, else the
// preferences file of this user.
std::unique_ptr<StoreAccess> openStoreAccess();

} // namespace tavorin
