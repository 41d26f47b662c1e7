// Global hotkeys on GNOME: each combination is grabbed as a Mutter accelerator by Tavorin's
// extension; presses come back as signals. The extension releases them when Tavorin leaves
// the bus.
#pragma once

#include "platform/HotkeyService.h"
#include "platform/gnome/GnomeShellBridge.h"

#include <QHash>

#include <optional>

namespace tavorin {

class GnomeHotkeyService : public HotkeyService {
    Q_OBJECT

public:
    explicit GnomeHotkeyService(GnomeShellBridge& bridge, QObject* parent = nullptr);

    Registration registerHotkey(quint32 id, quint16 virtualKeyCode, quint16 modifierMask) override;
    void unregisterHotkey(quint64 reference) override;
    // A new shell holds nothing: grabs everything held again.
    void grabAgain();

    // The combination as Mutter's accelerators write it ("<Super><Shift>l"), if the key has a
    // name.
    static std::optional<QString> accelerator(quint16 virtualKeyCode, quint16 modifierMask);

private:
    struct Held {
        quint32 id;
        QString accelerator;
        quint32 action;
    };

    GnomeShellBridge& bridge_;
    QHash<quint64, Held> held_; // by reference
    quint64 nextReference_ = 1;
};

} // namespace tavorin
