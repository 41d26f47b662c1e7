// GNOME Shell's monitors, primary first; changed() follows the extension's word that
// the shell's layout has taken a monitor change, with the connector names Mutter's
// display configuration gives.
#pragma once

#include "platform/ScreenSource.h"
#include "platform/gnome/GnomeWindowSystem.h"

namespace tavorin {

class GnomeScreenSource : public QObject, public ScreenSource {
    Q_OBJECT

public:
    explicit GnomeScreenSource(GnomeWindowSystem& windows, QObject* parent = nullptr);

    std::vector<Screen> screens() override;
    // A screen's identifier: stable for a connector name.
    static quint32 numberFor(const QString& name);

Q_SIGNALS:
    // The screen list may have changed.
    void changed();

private:
    GnomeWindowSystem& windows_;
};

} // namespace tavorin
