/*
 * Decides whether windows can be managed by opening a connection of its own to the socket and
 * sending a get_version request. The answer is true only when, within one second, the first whole
 * frame of the reply has the request's type and its JSON payload holds human_readable; any other
 * outcome gives false.
 */
#include "platform/sway/SwayTrustProbe.h"

#include "platform/sway/SwayIpcFrame.h"
#include "platform/sway/SwaySocket.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

bool SwayTrustProbe::canManageWindows() const {
    constexpr int timeoutMs = 1000;
    constexpr quint32 getVersion = 7;
    if (socketPath_.isEmpty())
        return false;
    SwaySocket socket;
    if (!socket.connectTo(socketPath_, timeoutMs))
        return false;
    // The send result is not checked here; if the send fails, no reply arrives and the loop ends
    // false at the deadline.
    socket.write(encodeSwayMessage(getVersion, {}), timeoutMs);
    SwayFrameReader reader;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() &&
           socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
        reader.append(socket.readAll());
        if (const auto frame = reader.next())
            return frame->type == getVersion && QJsonDocument::fromJson(frame->payload)
                                                    .object()
                                                    .contains(QLatin1String("human_readable"));
        if (reader.corrupt())
            return false;
    }
    return false;
}

} // namespace tavorin
