/*
 * Keeps one resident process per user with an exclusive, non-waiting flock on a file inside a
 * folder only that user can change, and writes the holder's pid and session bus address into the
 * file. acquire prepares and checks the folder, takes the lock and writes the record; claim turns
 * its outcome into the text shown to the user. currentOwner lets another process learn the holder
 * without taking the lock. The lock lasts as long as the descriptor kept in fd_, which the
 * destructor empties and closes.
 */
#include "app/ResidentLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavorin {

namespace {

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Reads "<pid>\n<bus address>\n" from the lock file.
std::optional<ResidentOwner> readOwner(int fd) {
    char buffer[4096];
    // Reads at most 4095 bytes from offset 0 without moving the file position; an empty or
    // unreadable file names no owner.
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return std::nullopt;
    // "4242\nunix:path=/x/bus\n" gives pid 4242 and that address. A missing second line gives an
    // empty address, and a first line that is not a positive number gives no owner.
    const QStringList lines = QString::fromUtf8(buffer, n).split(u'\n', Qt::SkipEmptyParts);
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return ResidentOwner{pid, lines.value(1)};
}

// A folder or file that only this user can change: anything else may name a bus someone
// else listens on.
bool isPrivate(const QString& path) {
    struct stat st {};
    // lstat judges a symbolic link itself, not its target; the mask 022 refuses group and other
    // write permission.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == ::getuid() &&
           (st.st_mode & 022) == 0;
}

int openLockFile(int flags) {
    // O_NOFOLLOW refuses a symbolic link at the lock's path; mode 0600 applies only when the file
    // is created.
    return ::open(QFile::encodeName(ResidentLock::filePath()).constData(),
                  flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

ResidentLock::~ResidentLock() {
    if (fd_ >= 0) {
        // The next owner writes its own record; an empty file never names a dead process.
        [[maybe_unused]] const int truncated = ::ftruncate(fd_, 0);
        ::close(fd_);
    }
}

QString ResidentLock::filePath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative runtime path is treated as if the variable were unset.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime + QStringLiteral("/tavorin/resident.lock");
    // Without a runtime folder: a private one in the temporary folder, checked before use.
    return QDir::tempPath() + QStringLiteral("/tavorin-runtime-%1/resident.lock").arg(::getuid());
}

QString ResidentLock::sessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // With neither variable set, the address is empty.
    return runtime.isEmpty() ? QString()
                             : QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
}

bool ResidentLock::acquire(const QString& busAddress, std::optional<ResidentOwner>* owner,
                           QString* error) {
    const QString folder = QFileInfo(filePath()).absolutePath();
    // chmod forces 0700 on a folder that already existed with wider rights as well as on a new
    // one.
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        *error = QStringLiteral("cannot create %1 - %2").arg(folder, errnoText());
        return false;
    }
    if (!isPrivate(folder)) {
        *error = QStringLiteral("%1 belongs to another user or is open to others").arg(folder);
        return false;
    }
    const int fd = openLockFile(O_RDWR | O_CREAT);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1 - %2").arg(filePath(), errnoText());
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock: the error stays empty and the holder
        // is read from its record. Any other failure sets the error and leaves `owner` untouched.
        const bool held = errno == EWOULDBLOCK;
        if (!held)
            *error = QStringLiteral("cannot lock %1 - %2").arg(filePath(), errnoText());
        else
            *owner = readOwner(fd);
        ::close(fd);
        return false;
    }
    const QByteArray record =
        QByteArray::number(qint64(::getpid())) + '\n' + busAddress.toUtf8() + '\n';
    // Truncating first keeps the tail of a longer earlier record from surviving after a shorter
    // one is written.
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, record.constData(), size_t(record.size()), 0) != ssize_t(record.size())) {
        *error = QStringLiteral("cannot write %1 - %2").arg(filePath(), errnoText());
        ::close(fd);
        return false;
    }
    // The descriptor stays open, because closing it would release the lock.
    fd_ = fd;
    return true;
}

QString ResidentLock::claim(const QString& busAddress) {
    std::optional<ResidentOwner> owner;
    QString error;
    if (acquire(busAddress, &owner, &error))
        return {};
    // An error wins over an owner. A held lock whose record could not be read gives the message
    // without pid and bus.
    if (!error.isEmpty())
        return QStringLiteral("cannot claim the stores for this process - ") + error;
    if (!owner)
        return QStringLiteral("a Tavorin daemon is already running for this user");
    return QStringLiteral("a Tavorin daemon is already running for this user (pid %1, on the "
                          "session bus %2)")
        .arg(owner->pid)
        .arg(owner->busAddress);
}

std::optional<ResidentOwner> ResidentLock::currentOwner() {
    if (!isPrivate(QFileInfo(filePath()).absolutePath()))
        return std::nullopt;
    const int fd = openLockFile(O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Refuses a file owned by another user, or one that is not a regular file.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Stays empty when the lock is free, even if the file still holds an old record. When the lock
    // is held, an unreadable record gives a default ResidentOwner, so callers still learn that a
    // daemon runs.
    std::optional<ResidentOwner> owner;
    // A shared lock can be had exactly when no owner holds the exclusive one.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        owner = readOwner(fd).value_or(ResidentOwner{});
    ::close(fd);
    return owner;
}

} // namespace tavorin
