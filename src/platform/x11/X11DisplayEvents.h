// Display changes from RandR: monitors and outputs that appear, go away or move, reported as
// (display identifier, change flags), and a coarser screen-parameters signal.
#pragma once

#include "platform/DisplayEvents.h"

#include <QRect>

#include <xcb/xcb.h>

#include <map>
#include <utility>
#include <vector>

namespace tavorin {

class X11Connection;

// Where each display sits, by the identifier the screens list gives it.
using DisplayPlacement = std::map<quint32, QRect>;

// (identifier, flags) for every display that appeared (Added), went away (Removed), moved
// (Moved) or changed only its size (no bits), in identifier order.
std::vector<std::pair<quint32, quint32>> displayChanges(const DisplayPlacement& before,
                                                        const DisplayPlacement& after);

class X11DisplayEvents final : public DisplayEvents {
    Q_OBJECT
public:
    explicit X11DisplayEvents(X11Connection& connection, QObject* parent = nullptr);
    ~X11DisplayEvents() override;

    // Selects RandR screen, output and CRTC change events on the root window; 0 on success,
    // else the X error code (or 1 without RandR).
    int registerReconfigurationCallback() override;
    void removeReconfigurationCallback() override;

private:
    void handleEvent(const xcb_generic_event_t* event);
    void compareWithLastPlacement();
    DisplayPlacement readPlacement();
    std::map<quint32, bool> readOutputConnections();
    void watchQtScreens();

    X11Connection& connection_;
    bool registered_ = false;
    DisplayPlacement placement_;
    std::map<quint32, bool> outputConnected_;
    bool qtScreensWatched_ = false;
};

} // namespace tavorin
