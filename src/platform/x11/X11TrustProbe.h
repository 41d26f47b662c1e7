// Tavorin may read and move windows when an EWMH window manager runs that supports the
// requests it relies on.
#pragma once

#include "platform/TrustProbe.h"

#include <QString>

namespace tavorin {

class X11Connection;

// Whether the window manager behind `connection` answers _NET_SUPPORTING_WM_CHECK and lists
// _NET_CLIENT_LIST_STACKING, _NET_ACTIVE_WINDOW and _NET_MOVERESIZE_WINDOW as supported.
bool ewmhWindowManagerRuns(X11Connection& connection);
// The running window manager's own name (_NET_WM_NAME of its check window), or empty.
QString windowManagerName(X11Connection& connection);

class X11TrustProbe : public TrustProbe {
    Q_OBJECT
public:
    // `displayName` empty: $DISPLAY.
    explicit X11TrustProbe(QString displayName, QObject* parent = nullptr);

    // Opens its own connection for each check, so any thread may ask.
    bool canManageWindows() const override;

private:
    QString displayName_;
};

} // namespace tavorin
