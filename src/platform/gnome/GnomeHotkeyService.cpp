/*
 * Binds global hotkeys by having the shell extension grab each combination as an accelerator, and
 * maps the action numbers the shell hands back to the caller's hotkey ids. registerHotkey turns a
 * key and modifier mask into accelerator text, rejects a duplicate locally, then grabs with a
 * blocking call. held_ keys each grab by a reference this object issues and keeps the id, text and
 * action together. Activations from the bridge are matched against held_ by action, and grabAgain
 * must run after the shell restarts so every held combination gets a fresh action.
 */
#include "platform/gnome/GnomeHotkeyService.h"

#include "platform/VirtualKeys.h"
#include "support/Log.h"

#include <xkbcommon/xkbcommon.h>

namespace tavorin {

namespace {

// Upper bound, in milliseconds, on each blocking grab; the calling thread waits this long at most.
constexpr int grabTimeoutMs = 2000;

} // namespace

GnomeHotkeyService::GnomeHotkeyService(GnomeShellBridge& bridge, QObject* parent)
    : HotkeyService(parent), bridge_(bridge) {
    // A linear scan, so every held entry whose action matches emits its own id.
    connect(&bridge_, &GnomeShellBridge::acceleratorActivated, this, [this](quint32 action) {
        for (const Held& held : std::as_const(held_))
            if (held.action == action)
                Q_EMIT pressed(held.id);
    });
}

std::optional<QString> GnomeHotkeyService::accelerator(quint16 virtualKeyCode,
                                                       quint16 modifierMask) {
    // A key with no keysym, or a keysym xkb cannot name, yields no accelerator, which
    // registerHotkey reports as InvalidCombination.
    const std::optional<quint32> keysym = keysymForVirtualKey(virtualKeyCode);
    if (!keysym)
        return std::nullopt;
    char name[64] = {};
    if (xkb_keysym_get_name(*keysym, name, sizeof name) <= 0)
        return std::nullopt;
    QString text;
    // Modifiers are always written in the order Control, Alt, Shift, Super, so equal combinations
    // give equal text; for example Super and Shift with the keysym named "l" give
    // "<Shift><Super>l". The duplicate check below relies on this.
    if (modifierMask & controlMask)
        text += QStringLiteral("<Control>");
    if (modifierMask & altMask)
        text += QStringLiteral("<Alt>");
    if (modifierMask & shiftMask)
        text += QStringLiteral("<Shift>");
    if (modifierMask & superMask)
        text += QStringLiteral("<Super>");
    return text + QString::fromLatin1(name);
}

HotkeyService::Registration GnomeHotkeyService::registerHotkey(quint32 id, quint16 virtualKeyCode,
                                                               quint16 modifierMask) {
    const auto combination = accelerator(virtualKeyCode, modifierMask);
    if (!combination)
        return {Status::InvalidCombination, std::nullopt};
    // Duplicates are caught by comparing accelerator text before any bus call is made.
    for (const Held& held : std::as_const(held_))
        if (held.accelerator == *combination)
            return {Status::AlreadyTaken, std::nullopt};
    // The answer is needed before this call returns, as with a checked key grab on X11.
    const QDBusMessage reply =
        bridge_.callBlocking(QStringLiteral("GrabAccelerator"), {*combination}, grabTimeoutMs);
    // A timeout, a missing reply or an error reply all count as Unavailable.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {Status::Unavailable, std::nullopt};
    const quint32 action = reply.arguments().value(0).toUInt();
    // Mutter answers no action for a combination the shell or another program holds.
    if (action == 0)
        return {Status::AlreadyTaken, std::nullopt};
    // References start at 1 and only grow, so no reference is handed out twice by one service.
    const quint64 reference = nextReference_++;
    held_.insert(reference, Held{id, *combination, action});
    logLine(QStringLiteral("GNOME: Bound %1 to hotkey %2 through Tavorin's extension")
                .arg(*combination)
                .arg(id));
    return {Status::Held, reference};
}

void GnomeHotkeyService::unregisterHotkey(quint64 reference) {
    const auto it = held_.constFind(reference);
    if (it == held_.constEnd())
        return;
    // The ungrab task is not awaited; the entry is dropped at once, whatever the shell answers.
    bridge_.call(QStringLiteral("UngrabAccelerator"), {it->action});
    held_.erase(it);
}

void GnomeHotkeyService::grabAgain() {
    // Each entry keeps its reference and id, so callers need not register again; only the action
    // is replaced, with 0 when the grab failed.
    for (Held& held : held_) {
        const QDBusMessage reply = bridge_.callBlocking(QStringLiteral("GrabAccelerator"),
                                                        {held.accelerator}, grabTimeoutMs);
        held.action =
            reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toUInt() : 0;
        if (held.action == 0)
            logLine(QStringLiteral("GNOME: %1 could not be bound again").arg(held.accelerator));
    }
}

} // namespace tavorin
