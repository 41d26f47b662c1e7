// The IPC client against a scripted compositor on a socket of the test's own: a reply that
// comes after its request gave up answers nothing, not the next request.
#include "platform/sway/SwayIpc.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace tavorin;

namespace {

// Loops over short reads until size bytes have arrived. A zero (peer closed) or negative result
// returns false, so a partial message is never taken as whole.
bool readExactly(int fd, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// One message's type, or nothing when the peer closed.
std::optional<quint32> readMessage(int fd) {
    // A 14-byte header: 6 bytes of magic, then length and type, each 4 bytes in host order. The
    // magic is not checked here.
    char header[14];
    if (!readExactly(fd, header, sizeof header))
        return std::nullopt;
    quint32 length = 0;
    quint32 type = 0;
    std::memcpy(&length, header + 6, 4);
    std::memcpy(&type, header + 10, 4);
    // The payload is read only to consume it, so the next header starts at the right byte. Its
    // contents are discarded.
    QByteArray payload(qsizetype(length), '\0');
    if (length && !readExactly(fd, payload.data(), length))
        return std::nullopt;
    return type;
}

// Sends one whole frame. The write result is ignored.
void reply(int fd, quint32 type, const QByteArray& payload) {
    const QByteArray message = encodeSwayMessage(type, payload);
    [[maybe_unused]] const ssize_t written =
        ::write(fd, message.constData(), size_t(message.size()));
}

// Accepts the request and the event connection; answers subscriptions at once, and the
// first request only once `release` is set.
class ScriptedCompositor {
public:
    // Binds and listens on the given path before the client connects. The backlog of 2 fits the
    // request and event connections, and strncpy keeps room for the terminator.
    explicit ScriptedCompositor(const QString& path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(path).constData(),
                     sizeof address.sun_path - 1);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 2);
        thread_ = std::thread([this] { run(); });
    }
    // release frees a spinning run(), and the shutdowns wake a blocked accept or read. Only then
    // can the thread be joined.
    ~ScriptedCompositor() {
        release = true;
        ::shutdown(listener_, SHUT_RDWR);
        for (int fd : {requests_.load(), events_.load()})
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    // Holds back only the answer to the first request. Later requests are answered at once.
    std::atomic<bool> release{false};

private:
    void run() {
        // The first connection accepted is taken as the request connection and the second as the
        // event connection.
        requests_ = ::accept(listener_, nullptr, nullptr);
        events_ = ::accept(listener_, nullptr, nullptr);
        // Every message on the event connection gets a success answer of the same type, so
        // subscribing never waits.
        std::thread events([this] {
            while (const auto type = readMessage(events_))
                reply(events_, *type, R"({"success":true})");
        });
        // Each reply carries its sequence number, which lets the test tell a late reply 1 from
        // reply 2.
        int answered = 0;
        while (const auto type = readMessage(requests_)) {
            if (answered == 0)
                while (!release)
                    std::this_thread::yield();
            ++answered;
            reply(requests_, *type,
                  QByteArray(R"({"reply":)") + QByteArray::number(answered) + '}');
        }
        events.join();
        ::close(requests_);
        ::close(events_);
    }

    int listener_ = -1;
    // Atomic because the destructor reads these descriptors on the test's thread while run()
    // writes them on its own.
    std::atomic<int> requests_{-1};
    std::atomic<int> events_{-1};
    std::thread thread_;
};

} // namespace

class SwayIpcTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first request gives up after 200 ms. Once released, the compositor sends the late
    // {"reply":1} and then {"reply":2} for the second request. requestObject must skip the stale
    // answer and return 2.
    void lateReplyAnswersNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ipc.sock"));
        ScriptedCompositor compositor(path);
        SwayIpc ipc(path);
        QString error;
        QVERIFY2(ipc.open(&error), qPrintable(error));
        QVERIFY(!ipc.request(SwayRequest::GetTree, {}, 200));
        compositor.release = true;
        const auto second = ipc.requestObject(SwayRequest::GetTree);
        QVERIFY(second);
        QCOMPARE(second->value(QStringLiteral("reply")).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(SwayIpcTest)
#include "SwayIpcTest.moc"
