// A connection to sway's (or i3's) IPC socket: requests answered synchronously with a bounded
// wait (the compositor is local and answers at once), and the subscribed events delivered as
// signals on the main thread. Replies and events are another process's output: a reply that
// is not the JSON expected reads as no reply, and a broken stream closes the connection.
#pragma once

#include "platform/sway/SwayIpcFrame.h"
#include "platform/sway/SwaySocket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavorin {

enum class SwayRequest : quint32 {
    RunCommand = 0,
    GetWorkspaces = 1,
    Subscribe = 2,
    GetOutputs = 3,
    GetTree = 4,
    GetVersion = 7,
    GetConfig = 9,
};

enum class SwayEvent : quint32 {
    Workspace = 0,
    Output = 1,
    Window = 3,
    Binding = 5,
    Shutdown = 6,
};

// One command's outcome in a run_command reply.
struct SwayCommandResult {
    bool success = false;
    QString error;
};

class SwayIpc : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 2000;

    // SWAYSOCK, else I3SOCK; empty when neither is set.
    static QString socketPathFromEnvironment();

    explicit SwayIpc(QString socketPath, QObject* parent = nullptr);
    ~SwayIpc() override;

    // Opens the request and the event connection and subscribes to window, workspace,
    // binding and shutdown events, and to output events where the compositor has them. False (with
    // `error`) when either fails.
    bool open(QString* error = nullptr, int timeoutMs = defaultTimeoutMs);
    bool isOpen() const;
    // Whether the compositor sends output events (sway 1.7 does not).
    bool hasOutputEvents() const { return outputEvents_; }
    void close();
    const QString& socketPath() const { return socketPath_; }

    // The reply's JSON; nothing when the socket is closed, the reply does not come in time or
    // is not JSON.
    std::optional<QJsonDocument> request(SwayRequest type, const QByteArray& payload = {},
                                         int timeoutMs = defaultTimeoutMs);
    std::optional<QJsonArray> requestArray(SwayRequest type, int timeoutMs = defaultTimeoutMs);
    std::optional<QJsonObject> requestObject(SwayRequest type, int timeoutMs = defaultTimeoutMs);

    // Runs a command list (commands separated by ',' or ';'); one result per command, nothing
    // when no valid reply came. Commands are built from numbers and fixed words only.
    std::optional<std::vector<SwayCommandResult>> runCommand(const QString& command);
    // Whether every command of the list succeeded; refusals are logged.
    bool runCommandLogged(const QString& command);

Q_SIGNALS:
    void windowEvent(const QJsonObject& event);
    void workspaceEvent(const QJsonObject& event);
    void outputEvent(const QJsonObject& event);
    void bindingEvent(const QJsonObject& event);
    // The compositor is exiting or reloading its connection; the event connection is gone.
    void connectionLost();

private:
    bool subscribe(const QByteArray& kinds, int timeoutMs);
    bool connectSocket(SwaySocket& socket, QString* error, int timeoutMs);
    void readEvents();
    void dispatchEvent(const SwayFrame& frame);
    void lose();

    QString socketPath_;
    std::unique_ptr<SwaySocket> requests_;
    std::unique_ptr<SwaySocket> events_;
    SwayFrameReader requestReader_;
    SwayFrameReader eventReader_;
    int abandonedReplies_ = 0; // replies still due to requests that timed out
    bool subscribed_ = false;
    bool outputEvents_ = false;
    bool lost_ = false;
};

} // namespace tavorin
