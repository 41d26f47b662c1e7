/*
 * Turns hotkey registrations into KWin global shortcuts and turns the script's shortcut reports
 * back into pressed signals. registerHotkey builds KWin's text for the combination, checks it with
 * kglobalaccel, records it in held_ and byName_, and has the bridge queue a shortcut command. The
 * report handler maps a shortcut's name back to its reference, and after each script start every
 * held combination is sent again.
 */
#include "platform/kwin/KWinHotkeyService.h"

#include "platform/VirtualKeys.h"
#include "platform/kwin/KWinShortcutKey.h"
#include "support/Log.h"

#include <QDBusMessage>

namespace tavorin {

namespace {

constexpr int availabilityTimeoutMs = 2000;

// Letters become capitals, so 'q' gives "Q"; other printable characters after space stand for
// themselves, then come the F-key range and the fixed names. Any other keysym has no name, and its
// combination is refused.
std::optional<QString> keyName(quint32 keysym) {
    if (keysym >= 'a' && keysym <= 'z')
        return QString(QChar(char16_t(keysym - 'a' + 'A')));
    if (keysym > 0x20 && keysym < 0x7f)
        return QString(QChar(char16_t(keysym)));
    if (keysym >= 0xffbe && keysym <= 0xffe0) // F1 to F35
        return QStringLiteral("F%1").arg(keysym - 0xffbe + 1);
    static const QHash<quint32, QString> named{
        {0x20, QStringLiteral("Space")},   {0xff08, QStringLiteral("Backspace")},
        {0xff09, QStringLiteral("Tab")},   {0xff0d, QStringLiteral("Return")},
        {0xff1b, QStringLiteral("Esc")},   {0xffff, QStringLiteral("Del")},
        {0xff50, QStringLiteral("Home")},  {0xff57, QStringLiteral("End")},
        {0xff51, QStringLiteral("Left")},  {0xff52, QStringLiteral("Up")},
        {0xff53, QStringLiteral("Right")}, {0xff54, QStringLiteral("Down")},
        {0xff55, QStringLiteral("PgUp")},  {0xff56, QStringLiteral("PgDown")},
        {0xff63, QStringLiteral("Ins")},
    };
    const auto it = named.find(keysym);
    return it == named.end() ? std::nullopt : std::optional<QString>(*it);
}

} // namespace

KWinHotkeyService::KWinHotkeyService(KWinBridge& bridge, QObject* parent)
    : HotkeyService(parent), bridge_(bridge) {
    connect(&bridge_, &KWinBridge::reported, this, [this](const QJsonObject& report) {
        if (report.value(QLatin1String("kind")).toString() != QLatin1String("shortcut"))
            return;
        // byName_ yields 0 for an unknown name, and references start at 1, so a stray report finds
        // nothing in held_.
        const quint64 reference = byName_.value(report.value(QLatin1String("name")).toString());
        // A released combination stays bound in KWin until the script ends: ignore it.
        if (const auto it = held_.constFind(reference); it != held_.constEnd())
            Q_EMIT pressed(it->id);
    });
    // A new KWin (or a restarted script) holds nothing yet.
    connect(&bridge_, &KWinBridge::scriptStarted, this, [this] {
        // Each one is queued through send and leaves with the script's next poll.
        for (const Held& held : std::as_const(held_))
            bind(held);
    });
}

std::optional<QString> KWinHotkeyService::keySequence(quint16 virtualKeyCode,
                                                      quint16 modifierMask) {
    const auto keysym = keysymForVirtualKey(virtualKeyCode);
    const auto key = keysym ? keyName(*keysym) : std::nullopt;
    if (!key)
        return std::nullopt;
    // Modifiers are always written in the order Ctrl, Alt, Shift, Meta: control and shift with 'q'
    // give "Ctrl+Shift+Q".
    QString sequence;
    if (modifierMask & controlMask)
        sequence += QStringLiteral("Ctrl+");
    if (modifierMask & altMask)
        sequence += QStringLiteral("Alt+");
    if (modifierMask & shiftMask)
        sequence += QStringLiteral("Shift+");
    if (modifierMask & superMask)
        sequence += QStringLiteral("Meta+");
    return sequence + *key;
}

HotkeyService::Registration KWinHotkeyService::registerHotkey(quint32 id, quint16 virtualKeyCode,
                                                              quint16 modifierMask) {
    const auto sequence = keySequence(virtualKeyCode, modifierMask);
    if (!sequence)
        return {Status::InvalidCombination, std::nullopt};
    // A combination this service already holds is refused without asking kglobalaccel.
    for (const Held& held : std::as_const(held_))
        if (held.sequence == *sequence)
            return {Status::AlreadyTaken, std::nullopt};
    // KWin's own shortcuts (Alt+F4 closes a window) and other programs' live in kglobalaccel,
    // inside KWin. The answer is needed before this call returns, as with a checked key grab
    // on X11.
    QDBusMessage query = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
        QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("isGlobalShortcutAvailable"));
    query.setArguments(
        {kwinShortcutKey(virtualKeyCode, modifierMask).value_or(0), QStringLiteral("kwin")});
    // Blocks for up to 2 s; no reply or an error counts as Unavailable, and a false answer counts
    // as AlreadyTaken.
    const QDBusMessage reply = bridge_.bus().call(query, QDBus::Block, availabilityTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {Status::Unavailable, std::nullopt};
    if (!reply.arguments().value(0).toBool())
        return {Status::AlreadyTaken, std::nullopt};
    // References are never reused, so a report for an unregistered one cannot reach a later
    // registration.
    const quint64 reference = nextReference_++;
    // The name is what kglobalaccel stores the shortcut under; the combination is part of it
    // so a changed combination is a new shortcut rather than a stale stored one.
    const QString name = QStringLiteral("Tavorin hotkey %1 (%2)").arg(id).arg(*sequence);
    held_.insert(reference, Held{id, *sequence, name});
    byName_.insert(name, reference);
    bind(held_.value(reference));
    logLine(QStringLiteral("KWin: Bound %1 to hotkey %2 as a KWin global shortcut")
                .arg(*sequence)
                .arg(id));
    return {Status::Held, reference};
}

void KWinHotkeyService::bind(const Held& held) {
    bridge_.send({{QStringLiteral("op"), QStringLiteral("shortcut")},
                  {QStringLiteral("name"), held.name},
                  {QStringLiteral("text"), QStringLiteral("Tavorin: hotkey %1").arg(held.id)},
                  {QStringLiteral("sequence"), held.sequence}});
}

// Only held_ forgets the reference: the byName_ entry and KWin's shortcut stay, and the report
// handler drops later presses of it.
void KWinHotkeyService::unregisterHotkey(quint64 reference) {
    held_.remove(reference);
}

} // namespace tavorin
