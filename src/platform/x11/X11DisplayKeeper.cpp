/*
 * Keeps retrying the display after a loss. Each connectionLost signal restarts the timer, and each
 * tick calls reopen. The timer stops once the connection is alive, whether reopen brought it back
 * or it was already back.
 */
#include "platform/x11/X11DisplayKeeper.h"

#include "platform/x11/X11Connection.h"

namespace tavorin {

X11DisplayKeeper::X11DisplayKeeper(X11Connection& connection, int retryMs, QObject* parent)
    : QObject(parent), connection_(connection) {
    retryTimer_.setInterval(retryMs);
    connect(&retryTimer_, &QTimer::timeout, this, &X11DisplayKeeper::retry);
    connect(&connection_, &X11Connection::connectionLost, &retryTimer_,
            qOverload<>(&QTimer::start));
}

bool X11DisplayKeeper::displayAvailable() const {
    return connection_.isAlive();
}

void X11DisplayKeeper::retry() {
    if (connection_.isAlive() || connection_.reopen())
        retryTimer_.stop();
}

} // namespace tavorin
