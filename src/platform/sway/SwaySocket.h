// A stream connection to a Unix socket with what sway's IPC needs of one: a connect, writes
// and reads that wait a bounded time, and signals for data and a closed peer on the main
// thread. Qt's own local socket would bring Qt Network into the command line for this alone.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace tavorin {

class SwaySocket : public QObject {
    Q_OBJECT
public:
    explicit SwaySocket(QObject* parent = nullptr);
    ~SwaySocket() override;

    // Connects to the socket at `path` within `timeoutMs`; false, with errorString(), when it
    // cannot. A relative path names a socket in the temporary folder.
    bool connectTo(const QString& path, int timeoutMs);
    bool isConnected() const { return fd_ >= 0; }
    QString errorString() const { return error_; }

    // Sends all of `data` within `timeoutMs`; false (with the rest dropped) when the peer does
    // not take it in time or is gone.
    bool write(const QByteArray& data, int timeoutMs);
    // Waits up to `timeoutMs` for data; true once some was read (readAll() hands it over), false
    // after the time or when the peer closed the connection.
    bool waitForReadyRead(int timeoutMs);
    // What has arrived so far, without waiting.
    QByteArray readAll();
    // Closes the connection at once, without signals.
    void abort();

Q_SIGNALS:
    // Data arrived while the event loop ran.
    void readyRead();
    // The peer closed the connection or it broke; sent once, after the last readyRead() (from
    // the event loop when a wait or read found it closed).
    void disconnected();

private:
    // Reads what is there without blocking; false when the peer is gone.
    bool readAvailable();
    void notified();
    void peerGone();
    void closeSocket();

    int fd_ = -1;
    QByteArray buffer_;
    QString error_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tavorin
