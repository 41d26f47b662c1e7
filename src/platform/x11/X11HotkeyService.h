// Global hotkeys on X11: passive key grabs on the root window. A combination is grabbed once
// for every state of CapsLock and NumLock, so the lock keys never break it; the grabs follow
// keyboard mapping changes. A combination another client holds is refused (BadAccess), never
// taken from it.
#pragma once

#include "platform/HotkeyService.h"

#include <xcb/xcb.h>

#include <map>
#include <vector>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace tavorin {

class X11Connection;

class X11HotkeyService final : public HotkeyService {
    Q_OBJECT
public:
    explicit X11HotkeyService(X11Connection& connection, QObject* parent = nullptr);
    ~X11HotkeyService() override;

    Registration registerHotkey(quint32 id, quint16 virtualKeyCode, quint16 modifierMask) override;
    void unregisterHotkey(quint64 reference) override;

    // The X modifier bit NumLock sits on in the current modifier map (0 if none).
    quint16 numLockModifier() const { return numLockMask_; }

private:
    struct Grab {
        quint32 id = 0;
        quint16 virtualKeyCode = 0;
        quint16 mask = 0;
        quint16 modifiers = 0; // X modifier bits, lock bits excluded
        std::vector<xcb_keycode_t> keycodes;
    };

    void onEvent(const xcb_generic_event_t* event);
    void readModifierMap();
    void regrabAll();
    // A new server knows none of the old grabs: take every combination again.
    void grabAgainAfterReconnect();
    std::vector<xcb_keycode_t> keycodesFor(quint16 virtualKeyCode) const;
    std::vector<quint16> lockVariants() const;
    // Grabs every keycode and lock variant; all or nothing. 0 on success, else a status.
    Status grab(const Grab& grab);
    void ungrab(const Grab& grab);

    X11Connection& connection_;
    xcb_key_symbols_t* keySymbols_ = nullptr;
    quint16 numLockMask_ = 0;
    std::map<quint64, Grab> grabs_;
    quint64 nextReference_ = 1;
    // Auto-repeat arrives as release/press pairs with one timestamp; such presses are not
    // new presses.
    xcb_keycode_t lastReleasedKey_ = 0;
    xcb_timestamp_t lastReleaseTime_ = 0;
};

} // namespace tavorin
