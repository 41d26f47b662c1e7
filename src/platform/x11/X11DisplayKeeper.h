// Keeps a long-running process on its display: once the connection is lost (the X server
// restarted, or the session's server went away for a while) it tries to open the display
// again at a steady pace until it succeeds. The services over the connection set themselves
// up again on X11Connection::reconnected.
#pragma once

#include <QObject>
#include <QTimer>

namespace tavorin {

class X11Connection;

class X11DisplayKeeper : public QObject {
    Q_OBJECT
public:
    explicit X11DisplayKeeper(X11Connection& connection, int retryMs = 1000,
                              QObject* parent = nullptr);

    // Whether the display can be used now; calls that need it fail while it cannot.
    bool displayAvailable() const;

private:
    void retry();

    X11Connection& connection_;
    QTimer retryTimer_;
};

} // namespace tavorin
