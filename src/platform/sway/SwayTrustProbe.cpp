#include "platform/sway/SwayTrustProbe.h"

#include "platform/sway/SwayIpcFrame.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

namespace tavorin {

bool SwayTrustProbe::canManageWindows() const {
    constexpr int timeoutMs = 1000;
    constexpr quint32 getVersion = 7;
    if (socketPath_.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encodeSwayMessage(getVersion, {}));
    socket.waitForBytesWritten(timeoutMs);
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
