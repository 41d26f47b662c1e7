// System-wide key combinations: while any application is frontmost, pressing a registered
// combination reports its identifier. Combinations are given as a virtual key code and a
// modifier mask in the service's own encoding below.
#pragma once

#include <QObject>

#include <optional>

namespace tavorin {

class HotkeyService : public QObject {
    Q_OBJECT
public:
    // Modifier mask bits.
    static constexpr quint16 commandMask = 0x0100; // Super
    static constexpr quint16 shiftMask = 0x0200;
    static constexpr quint16 optionMask = 0x0800; // Alt
    static constexpr quint16 controlMask = 0x1000;

    // Status codes besides 0 (success).
    static constexpr qint32 alreadyTaken = -9878;       // held by another registration or program
    static constexpr qint32 invalidCombination = -9879; // the key does not exist here
    static constexpr qint32 serviceUnavailable = -9880; // no connection to the desktop

    struct Registration {
        qint32 status = 0;
        // Handle for unregisterHotkey; present when the combination is held.
        std::optional<quint64> reference;
    };

    using QObject::QObject;
    ~HotkeyService() override = default;

    // Takes the combination for this program and reports presses as `id`. Fails, without
    // taking anything, when the combination is already held by this or any other program.
    virtual Registration registerHotkey(quint32 id, quint16 virtualKeyCode,
                                        quint16 modifierMask) = 0;
    // Releases a held combination; an unknown reference is ignored.
    virtual void unregisterHotkey(quint64 reference) = 0;

Q_SIGNALS:
    // One per press of a held combination, on the main thread.
    void pressed(quint32 id);
};

} // namespace tavorin
