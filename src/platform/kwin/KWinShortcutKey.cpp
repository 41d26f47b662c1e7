/*
 * Converts a virtual key code and Tavorin's modifier mask into the integer KWin global shortcuts
 * use. The key's keysym is mapped to a Qt key code, and each modifier bit is ORed in as Qt's
 * matching modifier flag.
 */
#include "platform/kwin/KWinShortcutKey.h"

#include "platform/HotkeyService.h"
#include "platform/VirtualKeys.h"

#include <QHash>

namespace tavorin {

namespace {

std::optional<int> qtKey(quint32 keysym) {
    // Qt's codes for Latin-1 keys are their upper-case characters.
    if (keysym >= 'a' && keysym <= 'z')
        return int(keysym - 'a' + 'A');
    // Other printable ASCII keysyms already equal their Qt codes.
    if (keysym >= 0x20 && keysym < 0x7f)
        return int(keysym);
    // Example: keysym 0xffc0 is two past F1's, which gives Qt::Key_F3.
    if (keysym >= 0xffbe && keysym <= 0xffe0) // F1 to F35
        return Qt::Key_F1 + int(keysym - 0xffbe);
    static const QHash<quint32, int> named{
        {0xff08, Qt::Key_Backspace}, {0xff09, Qt::Key_Tab},    {0xff0d, Qt::Key_Return},
        {0xff1b, Qt::Key_Escape},    {0xffff, Qt::Key_Delete}, {0xff50, Qt::Key_Home},
        {0xff57, Qt::Key_End},       {0xff51, Qt::Key_Left},   {0xff52, Qt::Key_Up},
        {0xff53, Qt::Key_Right},     {0xff54, Qt::Key_Down},   {0xff55, Qt::Key_PageUp},
        {0xff56, Qt::Key_PageDown},  {0xff63, Qt::Key_Insert},
    };
    const auto it = named.find(keysym);
    return it == named.end() ? std::nullopt : std::optional<int>(*it);
}

} // namespace

std::optional<int> kwinShortcutKey(quint16 virtualKeyCode, quint16 modifierMask) {
    const auto keysym = keysymForVirtualKey(virtualKeyCode);
    const auto key = keysym ? qtKey(*keysym) : std::nullopt;
    if (!key)
        return std::nullopt;
    int modifiers = 0;
    if (modifierMask & HotkeyService::controlMask)
        modifiers |= Qt::ControlModifier;
    if (modifierMask & HotkeyService::altMask)
        modifiers |= Qt::AltModifier;
    if (modifierMask & HotkeyService::shiftMask)
        modifiers |= Qt::ShiftModifier;
    if (modifierMask & HotkeyService::superMask)
        modifiers |= Qt::MetaModifier;
    // Example: the C key with control gives Qt::Key_C | Qt::ControlModifier. A key with no keysym
    // or no Qt code gives nothing, whatever the modifiers.
    return *key | modifiers;
}

} // namespace tavorin
