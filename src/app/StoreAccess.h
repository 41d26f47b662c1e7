// How commands reach the stores. Today they work on the preferences file directly; when a
// resident Tavorin owns the stores, openStoreAccess() hands out a version that asks it instead,
// so nothing a command changes is lost when the resident process saves its own copy.
#pragma once

#include "model/Layout.h"
#include "store/AppState.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavorin {

class Clock;
class Preferences;

class StoreAccess {
public:
    virtual ~StoreAccess() = default;

    virtual std::vector<Layout> layouts() = 0;
    // Why the stored layouts could not be read, or empty when they could.
    virtual QString layoutsProblem() = 0;
    // Changes are stored before these return.
    virtual bool addLayout(const Layout& layout) = 0;
    virtual LayoutsImport importLayouts(const QByteArray& document) = 0;
    virtual std::optional<QByteArray> exportLayouts() = 0;
};

// Works on the preferences file of this user directly.
class LocalStoreAccess final : public StoreAccess {
public:
    LocalStoreAccess(const QString& preferencesPath, const Clock& clock);
    ~LocalStoreAccess() override;

    std::vector<Layout> layouts() override;
    QString layoutsProblem() override;
    bool addLayout(const Layout& layout) override;
    LayoutsImport importLayouts(const QByteArray& document) override;
    std::optional<QByteArray> exportLayouts() override;

    Preferences& preferences() { return *prefs_; }
    AppState& appState();

private:
    std::unique_ptr<Preferences> prefs_;
    const Clock& clock_;
    std::unique_ptr<AppState> appState_; // made on first use: loading logs
};

// The access commands use: for now always the preferences file of this user.
std::unique_ptr<StoreAccess> openStoreAccess();

} // namespace tavorin
