/*
 * Binds hotkeys in the compositor over IPC and turns its binding events back into pressed signals.
 * registerHotkey spells the key the way sway does, refuses combinations already held here or bound
 * in the config, then runs bindsym and records a new reference. unregisterHotkey forgets the
 * reference and runs unbindsym. handleBinding accepts only commands shaped like commandFor's
 * output, for ids held here. All three share held_, which the destructor empties.
 */
#include "platform/sway/SwayHotkeyService.h"

#include "platform/sway/SwayKeyCombination.h"
#include "support/Log.h"

#include <QRegularExpression>

namespace tavorin {

SwayHotkeyService::SwayHotkeyService(SwayIpc& ipc, QObject* parent)
    : HotkeyService(parent), ipc_(ipc) {
    connect(&ipc_, &SwayIpc::bindingEvent, this, &SwayHotkeyService::handleBinding);
}

SwayHotkeyService::~SwayHotkeyService() {
    // The compositor outlives us: leave none of our bindings behind.
    while (!held_.empty())
        unregisterHotkey(held_.begin()->first);
}

QString SwayHotkeyService::commandFor(quint32 id) {
    return QStringLiteral("nop tavorin-hotkey %1").arg(id);
}

bool SwayHotkeyService::boundElsewhere(const QString& combination) {
    // The config file's bindings; ones made at run time by other programs cannot be read.
    const std::optional<QJsonDocument> reply = ipc_.request(SwayRequest::GetConfig);
    // With no usable reply the combination counts as free, and the compositor's own bindsym
    // decides.
    if (!reply || !reply->isObject())
        return false;
    const QString config = reply->object().value(QLatin1String("config")).toString();
    return swayBoundCombinations(config).count(normalizedSwayCombination(combination)) > 0;
}

HotkeyService::Registration SwayHotkeyService::registerHotkey(quint32 id, quint16 virtualKeyCode,
                                                              quint16 modifierMask) {
    const std::optional<QString> combination = swayKeyCombination(virtualKeyCode, modifierMask);
    if (!combination)
        return {Status::InvalidCombination, std::nullopt};
    if (!ipc_.isOpen())
        return {Status::Unavailable, std::nullopt};
    const std::set<QString> wanted = normalizedSwayCombination(*combination);
    // Both sides are normalized, so a held "Mod4+L" blocks "super+l".
    for (const auto& [reference, held] : held_)
        if (normalizedSwayCombination(held.combination) == wanted)
            return {Status::AlreadyTaken, std::nullopt};
    if (boundElsewhere(*combination))
        return {Status::AlreadyTaken, std::nullopt};
    const QString command =
        QStringLiteral("bindsym --no-repeat ") + *combination + u' ' + commandFor(id);
    const auto results = ipc_.runCommand(command);
    // A reply whose first result is not a success means the compositor refused the combination; no
    // reply at all means the connection failed.
    if (!results || results->empty() || !results->front().success)
        return {results ? Status::InvalidCombination : Status::Unavailable, std::nullopt};
    const quint64 reference = nextReference_++;
    held_.emplace(reference, Held{id, *combination});
    logLine(QStringLiteral("Bound ") + *combination + QStringLiteral(" in the compositor to '") +
            commandFor(id) + u'\'');
    return {Status::Held, reference};
}

void SwayHotkeyService::unregisterHotkey(quint64 reference) {
    const auto it = held_.find(reference);
    if (it == held_.end())
        return;
    const QString combination = it->second.combination;
    // Erased before the command runs, so a failed unbind still forgets the reference.
    held_.erase(it);
    if (ipc_.runCommandLogged(QStringLiteral("unbindsym ") + combination))
        logLine(QStringLiteral("Unbound ") + combination + QStringLiteral(" in the compositor"));
}

void SwayHotkeyService::handleBinding(const QJsonObject& event) {
    const QString command =
        event.value(QLatin1String("binding")).toObject().value(QLatin1String("command")).toString();
    // Ten digits can exceed 32 bits, for example 9999999999 > 4294967295; toUInt then fails and
    // valid rejects the match.
    static const QRegularExpression ours(QStringLiteral("^nop tavorin-hotkey (\\d{1,10})$"));
    const QRegularExpressionMatch match = ours.match(command);
    if (!match.hasMatch())
        return;
    bool valid = false;
    const quint32 id = match.captured(1).toUInt(&valid);
    if (!valid)
        return;
    // Only the hotkeys this process holds: a binding another instance made is not ours.
    for (const auto& [reference, held] : held_) {
        if (held.id == id) {
            Q_EMIT pressed(id);
            return;
        }
    }
}

} // namespace tavorin
