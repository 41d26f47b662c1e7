// Global hotkeys on Sway: the compositor binds the combination (bindsym) to a command that
// does nothing but name the hotkey ("nop tavorin-hotkey <id>"), and reports its use as a
// binding event. No shell command is ever bound.
#pragma once

#include "platform/HotkeyService.h"
#include "platform/sway/SwayIpc.h"

#include <QJsonObject>

#include <map>

namespace tavorin {

class SwayHotkeyService : public HotkeyService {
    Q_OBJECT
public:
    explicit SwayHotkeyService(SwayIpc& ipc, QObject* parent = nullptr);
    ~SwayHotkeyService() override;

    Registration registerHotkey(quint32 id, quint16 virtualKeyCode, quint16 modifierMask) override;
    void unregisterHotkey(quint64 reference) override;

    // After a lost connection: the compositor no longer holds our bindings.
    void forgetBindings() { held_.clear(); }

    // A binding event from the compositor: a press of one of ours is reported.
    void handleBinding(const QJsonObject& event);

    // The command bound for hotkey `id`.
    static QString commandFor(quint32 id);

private:
    struct Held {
        quint32 id;
        QString combination;
    };
    bool boundElsewhere(const QString& combination);

    SwayIpc& ipc_;
    std::map<quint64, Held> held_;
    quint64 nextReference_ = 1;
};

} // namespace tavorin
