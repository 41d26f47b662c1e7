#include "triggers/HotkeyManager.h"

#include "platform/HotkeyService.h"
#include "support/Log.h"
#include "support/UuidText.h"
#include "triggers/KeyCombination.h"

#include <QTimer>

namespace tavorin {

namespace {

// Applies and then records the layout as applied, whatever the outcome. Arguments are held
// by value in the coroutine frame, so the task outlives the press that started it.
QCoro::Task<> applyThenMarkApplied(HotkeyManager::ApplyLayout apply, Layout layout,
                                   std::function<void(const QUuid&)> markApplied) {
    co_await apply(layout);
    markApplied(layout.id);
}

} // namespace

qint32 hotkeyStatusCode(HotkeyService::Status status) {
    switch (status) {
    case HotkeyService::Status::Held:
        return hotkeyStatus::held;
    case HotkeyService::Status::AlreadyTaken:
        return hotkeyStatus::alreadyTaken;
    case HotkeyService::Status::InvalidCombination:
        return hotkeyStatus::invalidCombination;
    case HotkeyService::Status::Unavailable:
        break;
    }
    return hotkeyStatus::unavailable;
}

QString hotkeyRefusal(qint32 status, const QString& combination, const QString& holder) {
    switch (status) {
    case hotkeyStatus::alreadyTaken:
        if (!holder.isEmpty())
            return QObject::tr("Layout '%1' already uses %2.").arg(holder, combination);
        return QObject::tr("Another program already uses %1.").arg(combination);
    case hotkeyStatus::invalidCombination:
        return QObject::tr("This desktop cannot take %1 as a hotkey.").arg(combination);
    case hotkeyStatus::unavailable:
        return QObject::tr("Tavorin cannot reach the desktop to take %1.").arg(combination);
    default:
        return QObject::tr("%1 could not be taken as a hotkey.").arg(combination);
    }
}

std::optional<Layout> layoutWithCombination(const std::vector<Layout>& layouts, const QUuid& except,
                                            const KeyCombination& combination) {
    const quint16 mask = HotkeyManager::carbonModifiers(combination.modifierFlags);
    for (const Layout& layout : layouts) {
        if (layout.id != except && layout.hotkeyKeyCode == combination.keyCode &&
            layout.hotkeyModifiers &&
            HotkeyManager::carbonModifiers(*layout.hotkeyModifiers) == mask)
            return layout;
    }
    return std::nullopt;
}

HotkeyManager::HotkeyManager(HotkeyService& service, LayoutAccess layouts, ApplyLayout apply,
                             QObject* parent)
    : QObject(parent), service_(service), layouts_(std::move(layouts)), apply_(std::move(apply)) {
    // Presses are handled from the event loop, after the service has finished its dispatch.
    connect(&service_, &HotkeyService::pressed, this, &HotkeyManager::handleHotkey,
            Qt::QueuedConnection);
    logLine(QStringLiteral("HotkeyManager: Event handler installed"));
}

quint16 HotkeyManager::carbonModifiers(quint64 flags) {
    quint16 mask = 0;
    if (flags & modifierFlag::command)
        mask |= HotkeyService::superMask;
    if (flags & modifierFlag::option)
        mask |= HotkeyService::altMask;
    if (flags & modifierFlag::control)
        mask |= HotkeyService::controlMask;
    if (flags & modifierFlag::shift)
        mask |= HotkeyService::shiftMask;
    return mask;
}

std::optional<qint32> HotkeyManager::registerHotkey(const Layout& layout) {
    if (!layout.hotkeyKeyCode || !layout.hotkeyModifiers)
        return std::nullopt;
    unregisterHotkey(layout.id);
    return registerLayoutHotkey(layout);
}

std::optional<qint32> HotkeyManager::registerLayoutHotkey(const Layout& layout) {
    if (!layout.hotkeyKeyCode || !layout.hotkeyModifiers)
        return std::nullopt;
    // A stored file may hold what no way in accepts any more (Shift with a letter takes the
    // capitals from every window): such a combination is not taken.
    if (const auto problem = combinationProblem(*layout.hotkeyModifiers, *layout.hotkeyKeyCode)) {
        logLine(QStringLiteral("HotkeyManager: Refused hotkey for '") + layout.name +
                QStringLiteral("' - ") + *problem);
        return hotkeyStatus::invalidCombination;
    }
    const quint16 mask = carbonModifiers(*layout.hotkeyModifiers);
    const quint32 id = nextHotkeyID_;
    // The identifier is consumed and mapped before the attempt, and stays so if it fails.
    hotkeyIDToLayoutID_[id] = layout.id;
    ++nextHotkeyID_;

    const auto registration = service_.registerHotkey(id, *layout.hotkeyKeyCode, mask);
    if (registration.status == HotkeyService::Status::Held && registration.reference) {
        registeredHotkeys_[layout.id] = *registration.reference;
        // The combination as held, in words; an old stored label may hold other symbols.
        const QString text =
            layout.hotkey ? hotkeyDisplayString(*layout.hotkeyModifiers, *layout.hotkeyKeyCode)
                          : QStringLiteral("?");
        logLine(QStringLiteral("HotkeyManager: Registered hotkey '") + text +
                QStringLiteral("' for layout '") + layout.name + QLatin1Char('\''));
        return hotkeyStatus::held;
    }
    const qint32 status = hotkeyStatusCode(registration.status);
    logLine(QStringLiteral("HotkeyManager: Failed to register hotkey for '") + layout.name +
                QStringLiteral("' - status: ") + QString::number(status),
            LogPriority::warning);
    // A success without a handle holds nothing either.
    return status != hotkeyStatus::held ? status : hotkeyStatus::invalidCombination;
}

void HotkeyManager::registerAllHotkeys() {
    unregisterAllHotkeys();
    for (const Layout& layout : layouts_.layouts())
        registerLayoutHotkey(layout);
    logLine(QStringLiteral("HotkeyManager: Registered %1 hotkeys").arg(registeredHotkeys_.size()));
}

void HotkeyManager::unregisterHotkey(const QUuid& layoutId) {
    const auto it = registeredHotkeys_.find(layoutId);
    if (it == registeredHotkeys_.end())
        return;
    service_.unregisterHotkey(it->second);
    registeredHotkeys_.erase(it);
    // Every identifier ever handed to this layout goes, failed attempts included.
    std::erase_if(hotkeyIDToLayoutID_, [&](const auto& entry) { return entry.second == layoutId; });
    logLine(QStringLiteral("HotkeyManager: Unregistered hotkey for layout ") + uuidText(layoutId));
}

void HotkeyManager::holdStoredHotkey(const Layout& layout) {
    if (layout.hotkeyKeyCode && layout.hotkeyModifiers)
        registerHotkey(layout);
    else
        unregisterHotkey(layout.id);
}

void HotkeyManager::unregisterAllHotkeys() {
    for (const auto& [layoutId, reference] : registeredHotkeys_)
        service_.unregisterHotkey(reference);
    registeredHotkeys_.clear();
    hotkeyIDToLayoutID_.clear();
    logLine(QStringLiteral("HotkeyManager: Unregistered all hotkeys"));
}

void HotkeyManager::registerQuickSwitcherHotkey() {
    if (quickSwitcherHotkeyRef_) {
        service_.unregisterHotkey(*quickSwitcherHotkeyRef_);
        quickSwitcherHotkeyRef_.reset();
    }
    const auto registration =
        service_.registerHotkey(quickSwitcherHotkeyID, quickSwitcherKeyCode, quickSwitcherMask);
    if (registration.status == HotkeyService::Status::Held && registration.reference) {
        quickSwitcherHotkeyRef_ = registration.reference;
        logLine(QStringLiteral("HotkeyManager: Registered Quick Switcher hotkey ") +
                hotkeyDisplayString(quickSwitcherCombination.modifierFlags,
                                    quickSwitcherCombination.keyCode));
    } else {
        logLine(
            QStringLiteral("HotkeyManager: Failed to register Quick Switcher hotkey - status: ") +
            QString::number(hotkeyStatusCode(registration.status)));
    }
}

void HotkeyManager::handleHotkey(quint32 id) {
    if (id == quickSwitcherHotkeyID) {
        logLine(QStringLiteral("HotkeyManager: Quick Switcher hotkey triggered"));
        QTimer::singleShot(0, this, [this] { Q_EMIT quickSwitcherToggleRequested(); });
        return;
    }
    std::optional<Layout> layout;
    if (const auto mapped = hotkeyIDToLayoutID_.find(id); mapped != hotkeyIDToLayoutID_.end())
        layout = layouts_.layoutWithId(mapped->second);
    if (!layout) {
        logLine(QStringLiteral("HotkeyManager: Unknown hotkey ID: ") + QString::number(id));
        return;
    }
    logLine(QStringLiteral("HotkeyManager: Hotkey triggered for layout '") + layout->name +
            QLatin1Char('\''));
    // The application starts after this returns, as its own task on the event loop.
    QTimer::singleShot(0, this, [apply = apply_, layout = *layout, mark = layouts_.markApplied] {
        applyThenMarkApplied(apply, layout, mark);
    });
}

} // namespace tavorin
