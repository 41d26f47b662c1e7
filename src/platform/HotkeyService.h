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
    static constexpr quint16 superMask = 0x0100;
    static constexpr quint16 shiftMask = 0x0200;
    static constexpr quint16 altMask = 0x0800;
    static constexpr quint16 controlMask = 0x1000;

    enum class Status {
        Held,
        AlreadyTaken,       // held by another registration or program
        InvalidCombination, // the key does not exist here
        Unavailable,        // no connection to the desktop
    };

    struct Registration {
        Status status = Status::Held;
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
