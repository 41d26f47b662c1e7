/*
 * Holds global key combinations as passive key grabs on the root window and emits pressed with the
 * registration id when a grabbed combination is pressed. A registration maps its virtual key to
 * every keycode that produces the keysym. Each keycode is grabbed under the wanted modifiers
 * combined with every Caps Lock and Num Lock variant, so the hotkey fires whatever the lock state.
 * Grabs are all-or-nothing. A keyboard mapping change re-reads the modifier map and grabs again
 * only the registrations whose keys or lock bits moved. A reconnect rebuilds the key symbol table
 * and grabs everything anew. grabs_ maps the reference handed to the caller to its grab.
 */
#include "platform/x11/X11HotkeyService.h"

#include "platform/VirtualKeys.h"
#include "platform/x11/X11Connection.h"
#include "support/Log.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>

namespace tavorin {

namespace {

constexpr quint16 lockModifier = XCB_MOD_MASK_LOCK;
// Only these bits are compared on a key press, so Caps Lock, Num Lock and other modifier bits in
// the event state are ignored.
constexpr quint16 combinationModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Command is Super (Mod4) and Option is Alt (Mod1).
quint16 xModifiers(quint16 mask) {
    quint16 modifiers = 0;
    if (mask & HotkeyService::superMask)
        modifiers |= XCB_MOD_MASK_4;
    if (mask & HotkeyService::shiftMask)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (mask & HotkeyService::altMask)
        modifiers |= XCB_MOD_MASK_1;
    if (mask & HotkeyService::controlMask)
        modifiers |= XCB_MOD_MASK_CONTROL;
    return modifiers;
}

// No zero padding: hex(68) gives "0x44".
QString hex(quint32 value) {
    return QStringLiteral("0x") + QString::number(value, 16);
}

} // namespace

X11HotkeyService::X11HotkeyService(X11Connection& connection, QObject* parent)
    : HotkeyService(parent), connection_(connection),
      keySymbols_(xcb_key_symbols_alloc(connection.xcb())) {
    // Read before any grab so that lockVariants already includes the Num Lock bit.
    readModifierMap();
    connect(&connection_, &X11Connection::eventReceived, this, &X11HotkeyService::onEvent);
    connect(&connection_, &X11Connection::reconnected, this,
            &X11HotkeyService::grabAgainAfterReconnect);
}

X11HotkeyService::~X11HotkeyService() {
    // The grabs are released only on a live connection; the key symbol table is freed in either
    // case.
    if (connection_.isAlive()) {
        for (const auto& [reference, held] : grabs_)
            ungrab(held);
        connection_.flush();
    }
    if (keySymbols_)
        xcb_key_symbols_free(keySymbols_);
}

HotkeyService::Registration X11HotkeyService::registerHotkey(quint32 id, quint16 virtualKeyCode,
                                                             quint16 modifierMask) {
    if (!connection_.isAlive() || !keySymbols_)
        return {Status::Unavailable, std::nullopt};

    Grab wanted;
    wanted.id = id;
    wanted.virtualKeyCode = virtualKeyCode;
    wanted.mask = modifierMask;
    wanted.modifiers = xModifiers(modifierMask);
    wanted.keycodes = keycodesFor(virtualKeyCode);
    if (wanted.keycodes.empty()) {
        logLine(QStringLiteral("X11HotkeyService: No key on this keyboard for virtual key code ") +
                QString::number(virtualKeyCode));
        return {Status::InvalidCombination, std::nullopt};
    }
    // The server lets a client grab the same key twice, the second grab silently replacing the
    // first; a second registration of a combination must fail instead.
    for (const auto& [reference, held] : grabs_) {
        // Duplicates are judged by X modifiers and any shared keycode, so two masks that map to
        // the same X bits count as the same combination.
        const bool sameKey = std::ranges::any_of(wanted.keycodes, [&](xcb_keycode_t code) {
            return std::ranges::find(held.keycodes, code) != held.keycodes.end();
        });
        if (held.modifiers == wanted.modifiers && sameKey)
            return {Status::AlreadyTaken, std::nullopt};
    }

    // A grab that fails leaves nothing held and takes no reference.
    if (const Status status = grab(wanted); status != Status::Held)
        return {status, std::nullopt};
    const quint64 reference = nextReference_++;
    grabs_.emplace(reference, std::move(wanted));
    return {Status::Held, reference};
}

void X11HotkeyService::unregisterHotkey(quint64 reference) {
    const auto it = grabs_.find(reference);
    if (it == grabs_.end())
        return;
    // Nothing else waits on the server here, so the flush pushes the ungrab requests out.
    ungrab(it->second);
    connection_.flush();
    grabs_.erase(it);
}

std::vector<xcb_keycode_t> X11HotkeyService::keycodesFor(quint16 virtualKeyCode) const {
    std::vector<xcb_keycode_t> codes;
    const auto keysym = keysymForVirtualKey(virtualKeyCode);
    if (!keysym || !keySymbols_)
        return codes;
    // The result is a malloc'd array ending at XCB_NO_SYMBOL. A keycode can carry the keysym in
    // several columns, so repeats are dropped.
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(keySymbols_, *keysym);
    if (!found)
        return codes;
    for (xcb_keycode_t* code = found; *code != XCB_NO_SYMBOL; ++code) {
        if (std::ranges::find(codes, *code) == codes.end())
            codes.push_back(*code);
    }
    std::free(found);
    return codes;
}

std::vector<quint16> X11HotkeyService::lockVariants() const {
    // Example: Num Lock on Mod2 gives {0, Lock, Mod2, Mod2|Lock}. If Num Lock is unmapped or
    // shares Lock's bit, only two variants remain.
    std::vector<quint16> variants{0, lockModifier};
    if (numLockMask_ != 0 && numLockMask_ != lockModifier) {
        variants.push_back(numLockMask_);
        variants.push_back(numLockMask_ | lockModifier);
    }
    return variants;
}

HotkeyService::Status X11HotkeyService::grab(const Grab& wanted) {
    xcb_connection_t* c = connection_.xcb();
    const auto variants = lockVariants();
    struct Attempt {
        xcb_keycode_t keycode;
        quint16 modifiers;
        xcb_void_cookie_t cookie;
    };
    std::vector<Attempt> attempts;
    for (xcb_keycode_t keycode : wanted.keycodes) {
        for (quint16 variant : variants) {
            // One request per keycode and variant: one keycode with four variants makes four grab
            // requests.
            const quint16 modifiers = wanted.modifiers | variant;
            // owner_events is on and both modes are async, so the keyboard is never frozen by the
            // grab.
            attempts.push_back({keycode, modifiers,
                                xcb_grab_key_checked(c, 1, connection_.root(), modifiers, keycode,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    // Collect every outcome (the first wait covers them all), then undo the grabs that did
    // succeed if any failed: a combination is held whole or not at all.
    int firstError = 0;
    std::vector<const Attempt*> succeeded;
    for (const Attempt& attempt : attempts) {
        // Only the first check waits; the outcomes of later requests have already arrived with it.
        if (auto error = connection_.check(attempt.cookie)) {
            if (firstError == 0)
                firstError = error->error_code;
        } else {
            succeeded.push_back(&attempt);
        }
    }
    if (firstError == 0)
        return Status::Held;
    for (const Attempt* attempt : succeeded)
        xcb_ungrab_key(c, attempt->keycode, connection_.root(), attempt->modifiers);
    connection_.flush();
    // XCB_ACCESS means another client already grabs that key and modifier combination.
    if (firstError == XCB_ACCESS) {
        logLine(QStringLiteral("X11HotkeyService: Key combination is held by another program "
                               "(keycode ") +
                QString::number(wanted.keycodes.front()) + QStringLiteral(", modifiers ") +
                hex(wanted.modifiers) + QLatin1Char(')'));
        return Status::AlreadyTaken;
    }
    logLine(QStringLiteral("X11HotkeyService: Grabbing a key failed with X error ") +
                QString::number(firstError),
            LogPriority::warning);
    return Status::Unavailable;
}

void X11HotkeyService::ungrab(const Grab& held) {
    // Not flushed here; every caller flushes after its batch of ungrabs.
    for (xcb_keycode_t keycode : held.keycodes) {
        for (quint16 variant : lockVariants())
            xcb_ungrab_key(connection_.xcb(), keycode, connection_.root(),
                           held.modifiers | variant);
    }
}

void X11HotkeyService::readModifierMap() {
    numLockMask_ = 0;
    xcb_connection_t* c = connection_.xcb();
    auto reply = connection_.collect(xcb_get_modifier_mapping_reply, xcb_get_modifier_mapping(c));
    if (!reply || !keySymbols_)
        return;
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(keySymbols_, XK_Num_Lock);
    if (!numLockCodes)
        return;
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The mapping lists keycodes_per_modifier keycodes for each of the eight modifiers in order
    // Shift, Lock, Control, Mod1 to Mod5, with 0 in unused slots. The loop stops at the first
    // modifier holding a Num Lock keycode, so a Num Lock key on index 4 gives 1 << 4 (Mod2).
    for (int modifier = 0; modifier < 8 && numLockMask_ == 0; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = map[modifier * perModifier + i];
            if (code == 0)
                continue;
            for (xcb_keycode_t* n = numLockCodes; *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code)
                    numLockMask_ = quint16(1u << modifier);
            }
        }
    }
    std::free(numLockCodes);
}

void X11HotkeyService::regrabAll() {
    // Only grabs whose keys moved are renewed: a renewal leaves a moment without the grab, and
    // tools that type (xdotool, input methods) change scratch keys of the mapping all the time.
    const std::vector<quint16> oldVariants = lockVariants();
    // The old variants are kept so that moved grabs are released under the same lock bits they
    // were made with.
    readModifierMap();
    const bool locksMoved = lockVariants() != oldVariants;
    int renewed = 0;
    int lost = 0;
    for (auto& [reference, held] : grabs_) {
        std::vector<xcb_keycode_t> keycodes = keycodesFor(held.virtualKeyCode);
        if (!locksMoved && keycodes == held.keycodes)
            continue;
        for (xcb_keycode_t keycode : held.keycodes) {
            for (quint16 variant : oldVariants)
                xcb_ungrab_key(connection_.xcb(), keycode, connection_.root(),
                               held.modifiers | variant);
        }
        held.keycodes = std::move(keycodes);
        // On failure the keycodes are cleared, so presses can no longer match and later ungrabs
        // send nothing. The reference stays in grabs_ so the caller can still unregister it.
        if (held.keycodes.empty() || grab(held) != Status::Held) {
            logLine(QStringLiteral("X11HotkeyService: Lost hotkey ") + QString::number(held.id) +
                    QStringLiteral(" after a keyboard mapping change"));
            held.keycodes.clear();
            ++lost;
        } else {
            ++renewed;
        }
    }
    connection_.flush();
    if (renewed + lost > 0)
        logLine(QStringLiteral("X11HotkeyService: Keyboard mapping changed; grabbed %1 of %2 "
                               "moved hotkeys again")
                    .arg(renewed)
                    .arg(renewed + lost));
}

void X11HotkeyService::grabAgainAfterReconnect() {
    // The old table and the old grabs belonged to the server that went away, so nothing is
    // ungrabbed; the table is built again on the new connection.
    if (keySymbols_)
        xcb_key_symbols_free(keySymbols_);
    keySymbols_ = xcb_key_symbols_alloc(connection_.xcb());
    readModifierMap();
    int taken = 0;
    for (auto& [reference, held] : grabs_) {
        // Every entry is grabbed afresh, including those that had lost their keys earlier.
        held.keycodes = keycodesFor(held.virtualKeyCode);
        if (!held.keycodes.empty() && grab(held) == Status::Held) {
            ++taken;
        } else {
            logLine(QStringLiteral("X11HotkeyService: Lost hotkey ") + QString::number(held.id) +
                    QStringLiteral(" with the old X server"));
            held.keycodes.clear();
        }
    }
    connection_.flush();
    // The total counts every registration, including those lost here.
    logLine(QStringLiteral("X11HotkeyService: Display reconnected; grabbed %1 of %2 hotkeys again")
                .arg(taken)
                .arg(grabs_.size()));
}

void X11HotkeyService::onEvent(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Auto-repeat sends a release and a press with the same timestamp. A press that matches
        // the last release in key and time is skipped, so a held key fires once.
        if (press->detail == lastReleasedKey_ && press->time == lastReleaseTime_)
            return; // auto-repeat
        // Example: Control pressed with Num Lock on gives Control alone after masking, which
        // matches a grab registered for Control.
        const quint16 modifiers = press->state & combinationModifiers;
        for (const auto& [reference, held] : grabs_) {
            if (held.modifiers == modifiers &&
                std::ranges::find(held.keycodes, press->detail) != held.keycodes.end()) {
                Q_EMIT pressed(held.id);
                return;
            }
        }
        return;
    }
    case XCB_KEY_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        lastReleasedKey_ = release->detail;
        lastReleaseTime_ = release->time;
        return;
    }
    case XCB_MAPPING_NOTIFY: {
        // const_cast is needed because xcb_refresh_keyboard_mapping takes a non-const pointer.
        auto* mapping = const_cast<xcb_mapping_notify_event_t*>(
            reinterpret_cast<const xcb_mapping_notify_event_t*>(event));
        // Pointer button mapping changes leave keycodes as they are.
        if (mapping->request == XCB_MAPPING_POINTER)
            return;
        if (keySymbols_)
            xcb_refresh_keyboard_mapping(keySymbols_, mapping);
        // Runs after the table refresh so that keycodesFor sees the new mapping.
        regrabAll();
        return;
    }
    default:
        return;
    }
}

} // namespace tavorin
