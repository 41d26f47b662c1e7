/*
 * Speaks the i3 IPC protocol over two sockets: one for synchronous requests, one for subscribed
 * events. open connects both and subscribes. After that, readEvents cuts the event stream into
 * frames and dispatchEvent emits one signal per event kind. request writes a message and blocks on
 * the request socket until a matching reply comes or the deadline passes. A malformed stream, a
 * disconnected event socket or a shutdown event marks the connection lost and emits connectionLost
 * once; isOpen then stays false until open runs again.
 */
#include "platform/sway/SwayIpc.h"

#include "support/Log.h"

#include <QDeadlineTimer>

namespace tavorin {

QString SwayIpc::socketPathFromEnvironment() {
    QString path = qEnvironmentVariable("SWAYSOCK");
    if (path.isEmpty())
        path = qEnvironmentVariable("I3SOCK");
    return path;
}

SwayIpc::SwayIpc(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SwayIpc::~SwayIpc() {
    close();
}

bool SwayIpc::connectSocket(SwaySocket& socket, QString* error, int timeoutMs) {
    if (socket.connectTo(socketPath_, timeoutMs))
        return true;
    if (error)
        *error = QStringLiteral("cannot connect to ") + socketPath_ + QStringLiteral(": ") +
                 socket.errorString();
    return false;
}

bool SwayIpc::open(QString* error, int timeoutMs) {
    // Closing first lets open reconnect; the readers and counters reset below drop bytes and
    // abandoned replies left from the old connection.
    close();
    if (socketPath_.isEmpty()) {
        if (error)
            *error = QStringLiteral("no IPC socket (SWAYSOCK and I3SOCK are not set)");
        return false;
    }
    requests_ = std::make_unique<SwaySocket>();
    events_ = std::make_unique<SwaySocket>();
    requestReader_ = {};
    eventReader_ = {};
    abandonedReplies_ = 0;
    lost_ = false;
    if (!connectSocket(*requests_, error, timeoutMs) ||
        !connectSocket(*events_, error, timeoutMs)) {
        close();
        return false;
    }
    if (!subscribe(R"(["window","workspace","binding","shutdown"])", timeoutMs)) {
        if (error)
            *error = QStringLiteral("the compositor refused the event subscription");
        close();
        return false;
    }
    // i3 and later sways report output changes; sway 1.7 refuses the subscription, and its
    // workspace events are what tells of a changed output there.
    outputEvents_ = subscribe(R"(["output"])", timeoutMs);
    // subscribed_ gates readEvents, so frames are dispatched only once both subscriptions are
    // settled.
    subscribed_ = true;
    connect(events_.get(), &SwaySocket::readyRead, this, &SwayIpc::readEvents);
    connect(events_.get(), &SwaySocket::disconnected, this, &SwayIpc::lose);
    // Events that came with the reply.
    readEvents();
    return true;
}

bool SwayIpc::subscribe(const QByteArray& kinds, int timeoutMs) {
    // The subscription is answered on the event socket that asked, so the reply is read through
    // eventReader_.
    events_->write(encodeSwayMessage(quint32(SwayRequest::Subscribe), kinds), timeoutMs);
    // Events sent before the reply reach nobody yet: no signal is connected before open()
    // returns.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (std::optional<SwayFrame> frame = eventReader_.next()) {
            // Frames other than the subscribe reply are events that came before it, and they are
            // discarded here.
            if (frame->type != quint32(SwayRequest::Subscribe))
                continue;
            const std::optional<QJsonDocument> answer = parseSwayPayload(frame->payload);
            return answer && answer->object().value(QLatin1String("success")).toBool(false);
        }
        // A corrupt stream or a passed deadline counts as a refused subscription, and open then
        // fails.
        if (eventReader_.corrupt() || deadline.hasExpired() ||
            !events_->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
        eventReader_.append(events_->readAll());
    }
}

bool SwayIpc::isOpen() const {
    // lost_ is checked as well as the sockets, since a shutdown event marks the connection lost
    // while both sockets still report connected.
    return requests_ && events_ && !lost_ && requests_->isConnected() && events_->isConnected();
}

void SwayIpc::close() {
    subscribed_ = false;
    if (events_) {
        // Disconnecting this object's slots first means the aborted event socket no longer reaches
        // readEvents or lose.
        events_->disconnect(this);
        events_->abort();
    }
    if (requests_)
        requests_->abort();
    // Deleted later: close() may run inside one of the sockets' own signals.
    if (events_)
        events_.release()->deleteLater();
    if (requests_)
        requests_.release()->deleteLater();
}

void SwayIpc::lose() {
    // Only the first loss per connection logs and emits; open resets lost_.
    if (lost_)
        return;
    lost_ = true;
    logLine(QStringLiteral("Lost the connection to the compositor at ") + socketPath_);
    Q_EMIT connectionLost();
}

std::optional<QJsonDocument> SwayIpc::request(SwayRequest type, const QByteArray& payload,
                                              int timeoutMs) {
    if (!isOpen())
        return std::nullopt;
    QDeadlineTimer deadline(timeoutMs);
    if (!requests_->write(encodeSwayMessage(quint32(type), payload), timeoutMs))
        return std::nullopt;
    for (;;) {
        while (std::optional<SwayFrame> frame = requestReader_.next()) {
            // Replies come in the order of the requests: those of requests that timed out
            // come first and answer nothing.
            if (abandonedReplies_ > 0) {
                --abandonedReplies_;
                continue;
            }
            // A frame of another type is skipped without touching the count.
            if (frame->type == quint32(type))
                return parseSwayPayload(frame->payload);
        }
        if (requestReader_.corrupt()) {
            logLine(QStringLiteral("The compositor's IPC replies are malformed; disconnecting"));
            // The rest of the stream cannot be framed, so the request socket is dropped and the
            // connection marked lost.
            requests_->abort();
            lose();
            return std::nullopt;
        }
        if (deadline.hasExpired() ||
            !requests_->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            // The reply may still arrive; counting it lets a later request skip it.
            ++abandonedReplies_;
            return std::nullopt;
        }
        requestReader_.append(requests_->readAll());
    }
}

std::optional<QJsonArray> SwayIpc::requestArray(SwayRequest type, int timeoutMs) {
    const std::optional<QJsonDocument> reply = request(type, {}, timeoutMs);
    // A reply of the wrong JSON shape reads as no reply, the same as a timeout.
    if (!reply || !reply->isArray())
        return std::nullopt;
    return reply->array();
}

std::optional<QJsonObject> SwayIpc::requestObject(SwayRequest type, int timeoutMs) {
    const std::optional<QJsonDocument> reply = request(type, {}, timeoutMs);
    if (!reply || !reply->isObject())
        return std::nullopt;
    return reply->object();
}

std::optional<std::vector<SwayCommandResult>> SwayIpc::runCommand(const QString& command) {
    // The command text is the payload; the reply is an array with one object per command.
    const std::optional<QJsonDocument> reply = request(SwayRequest::RunCommand, command.toUtf8());
    if (!reply || !reply->isArray())
        return std::nullopt;
    std::vector<SwayCommandResult> results;
    for (const QJsonValue& value : reply->array()) {
        // A non-object entry reads as an empty object, so it counts as failed with an empty error.
        const QJsonObject object = value.toObject();
        results.push_back({object.value(QLatin1String("success")).toBool(false),
                           object.value(QLatin1String("error")).toString()});
    }
    return results;
}

bool SwayIpc::runCommandLogged(const QString& command) {
    const auto results = runCommand(command);
    if (!results) {
        logLine(QStringLiteral("The compositor did not answer the command '") + command + u'\'');
        return false;
    }
    // Every refusal is logged, not just the first, before the combined result is returned.
    bool all = true;
    for (const SwayCommandResult& result : *results) {
        if (!result.success) {
            all = false;
            logLine(QStringLiteral("The compositor refused '") + command + QStringLiteral("': ") +
                    result.error);
        }
    }
    return all;
}

void SwayIpc::readEvents() {
    // Guards calls after close, when events_ is gone and subscribed_ is false.
    if (!events_ || !subscribed_)
        return;
    eventReader_.append(events_->readAll());
    while (std::optional<SwayFrame> frame = eventReader_.next()) {
        dispatchEvent(*frame);
        // A handler may have closed the connection.
        if (!events_ || !subscribed_)
            return;
    }
    // Checked only after the complete frames are dispatched, so events that came before the broken
    // point still reach their handlers.
    if (eventReader_.corrupt()) {
        logLine(QStringLiteral("The compositor's IPC events are malformed; disconnecting"));
        events_->abort();
        lose();
    }
}

void SwayIpc::dispatchEvent(const SwayFrame& frame) {
    // Frames without the event bit are replies, and they are dropped here.
    if (!(frame.type & swayEventBit))
        return;
    const std::optional<QJsonDocument> document = parseSwayPayload(frame.payload);
    if (!document || !document->isObject())
        return;
    const QJsonObject event = document->object();
    // Clearing the bit gives the event number, for example 0x80000003 becomes 3, Window; numbers
    // not in SwayEvent match no case and are ignored.
    switch (SwayEvent(frame.type & ~swayEventBit)) {
    case SwayEvent::Window:
        Q_EMIT windowEvent(event);
        break;
    case SwayEvent::Workspace:
        Q_EMIT workspaceEvent(event);
        break;
    case SwayEvent::Output:
        Q_EMIT outputEvent(event);
        break;
    case SwayEvent::Binding:
        Q_EMIT bindingEvent(event);
        break;
    case SwayEvent::Shutdown:
        // Shutdown has no signal of its own: it ends in connectionLost.
        lose();
        break;
    }
}

} // namespace tavorin
