// The stores while their resident owner runs but cannot be reached: every read and change
// fails with the same readable reason, so nothing is written behind the owner's back.
#pragma once

#include "app/storeaccess/StoreAccess.h"

namespace tavorin {

// Overrides every read and change with the stored reason, including schedulesProblem, which the
// inherited schedule changes use as their failure message; schedules() and schedulesEnabled() keep
// the base empty list and false.
class UnreachableStoreAccess final : public StoreAccess {
public:
    explicit UnreachableStoreAccess(QString problem) : problem_(std::move(problem)) {}

    // Paired with a non-empty layoutsProblem, so the inherited layoutListing returns none with
    // this same reason.
    std::vector<Layout> layouts() override { return {}; }
    QString layoutsProblem() override { return problem_; }
    StoreResult addLayout(const Layout&) override { return StoreResult::failed(problem_); }
    // Nothing imported, a count of 0 and the reason.
    LayoutsImport importLayouts(const QByteArray&) override { return {false, 0, problem_}; }
    std::optional<QByteArray> exportLayouts() override { return std::nullopt; }
    QString schedulesProblem() override { return problem_; }
    std::optional<std::vector<DisplayProfile>> profiles(QString* problem) override {
        *problem = problem_;
        return std::nullopt;
    }
    std::optional<DisplayProfile> saveProfile(const QString&, const QString&,
                                              QString* problem) override {
        *problem = problem_;
        return std::nullopt;
    }
    bool setAutoApply(bool, QString* problem) override {
        *problem = problem_;
        return false;
    }
    // Not stored, with the reason, not live and with no registration status.
    HotkeyChange setHotkey(const QUuid&, std::optional<KeyCombination>) override {
        return {false, problem_, false, std::nullopt};
    }
    // Reported as resident so a command does not fall back to its own engine; apply and undo
    // answer with the reason instead of none.
    bool isResident() const override { return true; }
    std::optional<ResidentApply> applyThroughResident(const Layout&) override {
        return ResidentApply{problem_, std::nullopt};
    }
    std::optional<ResidentUndo> undoThroughResident() override {
        // An empty layout name and a default summary go with the reason.
        return ResidentUndo{problem_, {}, {}};
    }

private:
    QString problem_;
};

} // namespace tavorin
