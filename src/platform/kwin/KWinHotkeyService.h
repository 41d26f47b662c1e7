// Global hotkeys on KWin: each combination becomes a global shortcut the resident script
// registers (KWin's registerShortcut, held by kglobalaccel); presses come back as reports.
#pragma once

#include "platform/HotkeyService.h"
#include "platform/kwin/KWinBridge.h"

#include <QHash>

#include <optional>

namespace tavorin {

class KWinHotkeyService : public HotkeyService {
    Q_OBJECT

public:
    explicit KWinHotkeyService(KWinBridge& bridge, QObject* parent = nullptr);

    Registration registerHotkey(quint32 id, quint16 virtualKeyCode, quint16 modifierMask) override;
    void unregisterHotkey(quint64 reference) override;

    // The combination as KWin's shortcuts write it ("Meta+Shift+L"), if the key has a name.
    static std::optional<QString> keySequence(quint16 virtualKeyCode, quint16 modifierMask);

private:
    struct Held {
        quint32 id;
        QString sequence;
        QString name;
    };

    void bind(const Held& held);

    KWinBridge& bridge_;
    QHash<quint64, Held> held_;      // by reference
    QHash<QString, quint64> byName_; // shortcut name to reference
    quint64 nextReference_ = 1;
};

} // namespace tavorin
