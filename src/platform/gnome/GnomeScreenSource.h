// GNOME Shell's monitors, primary first, and reports of their changes: the extension says
// when the shell's layout has taken a monitor change, with the connector names Mutter's
// display configuration gives.
#pragma once

#include "platform/DisplayEvents.h"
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

class GnomeDisplayEvents : public DisplayEvents {
    Q_OBJECT

public:
    explicit GnomeDisplayEvents(GnomeScreenSource& screens, QObject* parent = nullptr);

    int registerReconfigurationCallback() override;
    void removeReconfigurationCallback() override;

private:
    void compare();

    GnomeScreenSource& screens_;
    std::vector<Screen> last_;
    bool reporting_ = false;
};

} // namespace tavorin
