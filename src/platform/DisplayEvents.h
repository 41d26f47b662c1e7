// Changes of the display configuration: one report per display whose configuration changed,
// and a coarser "screen parameters changed" signal. Both arrive on the main thread.
#pragma once

#include <QObject>

namespace tavorin {

class DisplayEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Bits of the change flags.
    static constexpr quint32 BeginConfiguration = 1;
    static constexpr quint32 Moved = 2;
    static constexpr quint32 Added = 16;
    static constexpr quint32 Removed = 32;

    // Starts the per-display reports; 0 on success, else the platform's error value. The
    // screen-parameters signal does not depend on it.
    virtual int registerReconfigurationCallback() = 0;
    virtual void removeReconfigurationCallback() = 0;

Q_SIGNALS:
    void displayReconfigured(quint32 displayId, quint32 flags);
    void screenParametersChanged();
};

} // namespace tavorin
