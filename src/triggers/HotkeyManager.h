// Binds key combinations to layouts system-wide: pressing a layout's combination applies the
// layout, and the fixed quick-switcher combination (Super+Shift+L) shows or hides the quick
// switcher. Registration happens for all layouts at start-up and afterwards one layout at a
// time, when a layout's combination is recorded, cleared or the layout is deleted; the
// manager does not watch the layout store.
#pragma once

#include "model/Layout.h"
#include "platform/HotkeyService.h"
#include "triggers/KeyCombination.h"
#include "triggers/LayoutAccess.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tavorin {

// The status codes registration reports in log lines and to the command line: 0 when the
// combination is held.
namespace hotkeyStatus {
constexpr qint32 held = 0;
constexpr qint32 alreadyTaken = -9878;
constexpr qint32 invalidCombination = -9879;
constexpr qint32 unavailable = -9880;
} // namespace hotkeyStatus

qint32 hotkeyStatusCode(HotkeyService::Status status);

// Why a combination (its text) was not taken, as a sentence for people, from the status its
// registration reported. `holder` names the layout that already holds the combination, when
// one does.
QString hotkeyRefusal(qint32 status, const QString& combination, const QString& holder = {});

// The first layout other than `except` that stores `combination` (as the hotkey service tells
// combinations apart), to name who holds it.
std::optional<Layout> layoutWithCombination(const std::vector<Layout>& layouts, const QUuid& except,
                                            const KeyCombination& combination);

class HotkeyManager : public QObject {
    Q_OBJECT
public:
    // How a pressed hotkey applies a layout; production passes the engine's applyLayout with
    // launching switched on.
    using ApplyLayout = std::function<QCoro::Task<>(Layout)>;

    static constexpr quint32 quickSwitcherHotkeyID = 9999;
    static constexpr quint16 quickSwitcherKeyCode = quickSwitcherCombination.keyCode;
    static constexpr quint16 quickSwitcherMask = 0x0300; // command (Super) + shift

    HotkeyManager(HotkeyService& service, LayoutAccess layouts, ApplyLayout apply,
                  QObject* parent = nullptr);

    // Stored modifier flags -> the hotkey service's mask; bits other than the four modifiers
    // are dropped.
    static quint16 carbonModifiers(quint64 flags);

    void registerAllHotkeys();
    void registerQuickSwitcherHotkey();
    // The registration's status code, or nothing when the layout has no combination.
    std::optional<qint32> registerHotkey(const Layout& layout);
    void unregisterHotkey(const QUuid& layoutId);
    void unregisterAllHotkeys();
    // Makes what is held for the layout match its stored combination: registers it, or
    // releases what is held when it has none. Puts a registration back after a refused or
    // taken-back change.
    void holdStoredHotkey(const Layout& layout);
    // Runs on the main thread after a press was reported.
    void handleHotkey(quint32 id);

    const std::map<QUuid, quint64>& registeredHotkeys() const { return registeredHotkeys_; }
    const std::map<quint32, QUuid>& hotkeyIDToLayoutID() const { return hotkeyIDToLayoutID_; }
    quint32 nextHotkeyID() const { return nextHotkeyID_; }
    bool hasQuickSwitcherHotkey() const { return quickSwitcherHotkeyRef_.has_value(); }

Q_SIGNALS:
    // The quick-switcher combination was pressed: show the switcher if it is hidden or was
    // never created, hide it if it is visible.
    void quickSwitcherToggleRequested();

private:
    // Steps shared by registerHotkey and registerAllHotkeys, after the old one is released.
    std::optional<qint32> registerLayoutHotkey(const Layout& layout);

    HotkeyService& service_;
    LayoutAccess layouts_;
    ApplyLayout apply_;
    std::map<QUuid, quint64> registeredHotkeys_; // layout -> service reference
    std::map<quint32, QUuid> hotkeyIDToLayoutID_;
    quint32 nextHotkeyID_ = 1;
    std::optional<quint64> quickSwitcherHotkeyRef_;
};

} // namespace tavorin
