/*
 * Wraps a non-blocking Unix stream socket. connectTo creates the descriptor and a read notifier;
 * write and waitForReadyRead block in poll up to a deadline; incoming bytes collect in buffer_
 * until readAll takes them. Every path that finds the peer gone goes through closeSocket.
 * disconnected is emitted directly from the notifier path, but queued when a synchronous read
 * finds the connection closed.
 */
#include "platform/sway/SwaySocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tavorin {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Waits for `events` on `fd` until the deadline; the events that came, 0 on timeout.
short waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    // poll is restarted after EINTR with whatever time is left. poll ignores a descriptor of -1,
    // so waitFor(-1, 0, d) simply sleeps until d runs out.
    for (;;) {
        pollfd entry{fd, events, 0};
        const qint64 remaining = deadline.remainingTime();
        const int ready = ::poll(&entry, 1, int(std::max<qint64>(0, remaining)));
        if (ready > 0)
            return entry.revents;
        // Any poll error other than EINTR is reported as 0, the same as a timeout.
        if (ready == 0 || errno != EINTR)
            return 0;
    }
}

} // namespace

SwaySocket::SwaySocket(QObject* parent) : QObject(parent) {}

SwaySocket::~SwaySocket() {
    closeSocket();
}

bool SwaySocket::connectTo(const QString& path, int timeoutMs) {
    // Any earlier connection and its unread bytes are dropped before the new attempt.
    abort();
    error_.clear();
    const QByteArray name =
        QFile::encodeName(QDir::isAbsolutePath(path) ? path : QDir::temp().filePath(path));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-filled and the name must be shorter than sun_path, which leaves room for
    // a terminating NUL.
    if (path.isEmpty() || name.size() >= qsizetype(sizeof(address.sun_path))) {
        error_ = QStringLiteral("invalid socket name");
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Non-blocking, so connect returns EINPROGRESS instead of blocking, and the deadline bounds
    // the wait.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = systemError(errno);
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    // A listener with a full backlog answers EAGAIN: try again until the deadline.
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            break;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EINPROGRESS) {
            // result starts as ETIMEDOUT, so a poll timeout reports that; otherwise SO_ERROR
            // supplies the connect outcome, 0 meaning connected.
            int result = ETIMEDOUT;
            socklen_t length = sizeof(result);
            if (waitFor(fd, POLLOUT, deadline) != 0)
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length);
            if (result == 0)
                break;
            error_ = systemError(result);
        } else if (error == EAGAIN && !deadline.hasExpired()) {
            // Sleeps at most 10 ms, or less if the deadline is nearer, before trying connect
            // again.
            waitFor(-1, 0, QDeadlineTimer(std::min<qint64>(10, deadline.remainingTime())));
            continue;
        } else {
            error_ = systemError(error);
        }
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // From here the notifier calls notified whenever the descriptor becomes readable while the
    // event loop runs.
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SwaySocket::notified);
    return true;
}

bool SwaySocket::write(const QByteArray& data, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype written = 0;
    while (fd_ >= 0 && written < data.size()) {
        const ssize_t sent =
            ::send(fd_, data.constData() + written, size_t(data.size() - written), MSG_NOSIGNAL);
        if (sent > 0) {
            written += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        // Waits only when the send buffer is full. A timeout or any other error returns false with
        // part of the data possibly sent, and the connection stays open.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            waitFor(fd_, POLLOUT, deadline) != 0)
            continue;
        return false;
    }
    // Empty data on an open socket gives true; on a closed one, false.
    return fd_ >= 0;
}

bool SwaySocket::waitForReadyRead(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Only bytes beyond what is already buffered count, so unread earlier data does not make this
    // return true.
    const qsizetype before = buffer_.size();
    while (fd_ >= 0) {
        // Reads before polling so data that is already waiting is taken without delay.
        if (!readAvailable()) {
            peerGone();
            break;
        }
        if (buffer_.size() > before)
            return true;
        if (waitFor(fd_, POLLIN, deadline) == 0)
            return false;
    }
    // When the peer closed during this call, bytes read in the same pass still make it return
    // true.
    return buffer_.size() > before;
}

QByteArray SwaySocket::readAll() {
    if (fd_ >= 0 && !readAvailable())
        peerGone();
    return std::exchange(buffer_, {});
}

void SwaySocket::abort() {
    closeSocket();
    buffer_.clear();
}

bool SwaySocket::readAvailable() {
    // Drains the socket in chunks of up to 64 KiB until recv would block.
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::recv(fd_, chunk, sizeof(chunk), 0);
        if (got > 0) {
            buffer_.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // True only when recv would block. A return of 0 (orderly close) or any other error means
        // the peer is gone.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void SwaySocket::notified() {
    const qsizetype before = buffer_.size();
    const bool open = readAvailable();
    // readyRead fires only when new bytes arrived, so a notification at end of stream gives only
    // disconnected.
    if (buffer_.size() > before)
        Q_EMIT readyRead();
    // A slot may have closed the connection.
    if (!open && fd_ >= 0) {
        closeSocket();
        Q_EMIT disconnected();
    }
}

void SwaySocket::peerGone() {
    // Closing at once makes later reads see fd_ as -1 and stop.
    closeSocket();
    // Told from the event loop: the caller is in the middle of reading.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT disconnected(); }, Qt::QueuedConnection);
}

void SwaySocket::closeSocket() {
    // The notifier goes before the descriptor closes, so it never watches a closed or reused
    // number.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace tavorin
