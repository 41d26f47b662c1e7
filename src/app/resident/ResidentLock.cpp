#include "app/resident/ResidentLock.h"

#include "store/Preferences.h"
#include "support/ErrnoText.h"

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

// Reads "<pid>\n<bus address>\n" from the lock file.
std::optional<ResidentOwner> readOwner(int fd) {
    char buffer[4096];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(buffer, n).split(u'\n', Qt::SkipEmptyParts);
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return ResidentOwner{pid, lines.value(1)};
}

// A folder that only this user can change: anything else may name a bus someone else listens
// on. The configuration folder may be a link (dotfile managers make them); the folder it leads
// to is what must be private.
bool isPrivateFolder(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

QString folderOf(const QString& filePath) {
    return QFileInfo(filePath).absolutePath();
}

int openLockFile(const QString& path, int flags) {
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The owner holding the lock at `path`, or none when nobody holds it or the file cannot be
// trusted.
std::optional<ResidentOwner> heldBy(const QString& path) {
    if (!isPrivateFolder(folderOf(path)))
        return std::nullopt;
    const int fd = openLockFile(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<ResidentOwner> owner;
    // A shared lock can be had exactly when no owner holds the exclusive one.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        owner = readOwner(fd).value_or(ResidentOwner{});
    ::close(fd);
    return owner;
}

// Makes the folder (private, as the preferences file's folder is made) and closes it to
// others when it is open to them.
bool preparePrivateFolder(const QString& folder, QString* error) {
    const QByteArray path = QFile::encodeName(folder);
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()) ||
        (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)) {
        *error = QStringLiteral("cannot create %1 - %2").arg(folder, errnoText());
        return false;
    }
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 022) != 0 && ::chmod(path.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot make %1 private - %2").arg(folder, errnoText());
        return false;
    }
    if (!isPrivateFolder(folder)) {
        *error = QStringLiteral("%1 belongs to another user or is open to others").arg(folder);
        return false;
    }
    return true;
}

QString runningMessage(const std::optional<ResidentOwner>& owner) {
    if (!owner || owner->pid <= 0)
        return QStringLiteral("a Tavorin daemon is already running for this user");
    return QStringLiteral("a Tavorin daemon is already running for this user (pid %1, on the "
                          "session bus %2)")
        .arg(owner->pid)
        .arg(owner->busAddress);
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
    // Beside the stores it guards: every process working on them finds it, whatever runtime
    // folder or session bus it was started with.
    return QFileInfo(Preferences::defaultFilePath()).absolutePath() +
           QStringLiteral("/resident.lock");
}

QString ResidentLock::earlierFilePath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime + QStringLiteral("/tavorin/resident.lock");
    return QDir::tempPath() + QStringLiteral("/tavorin-runtime-%1/resident.lock").arg(::getuid());
}

QString ResidentLock::sessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString()
                             : QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
}

bool ResidentLock::acquire(const QString& busAddress, std::optional<ResidentOwner>* owner,
                           QString* error) {
    if (!preparePrivateFolder(folderOf(filePath()), error))
        return false;
    const int fd = openLockFile(filePath(), O_RDWR | O_CREAT);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1 - %2").arg(filePath(), errnoText());
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, record.constData(), size_t(record.size()), 0) != ssize_t(record.size())) {
        *error = QStringLiteral("cannot write %1 - %2").arg(filePath(), errnoText());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

QString ResidentLock::claim(const QString& busAddress) {
    // An earlier version keeps its lock in the runtime folder and knows nothing of this one;
    // while it runs it owns the stores.
    if (const std::optional<ResidentOwner> earlier = heldBy(earlierFilePath()))
        return runningMessage(earlier);
    std::optional<ResidentOwner> owner;
    QString error;
    if (acquire(busAddress, &owner, &error))
        return {};
    if (!error.isEmpty())
        return QStringLiteral("cannot claim the stores for this process - ") + error;
    return runningMessage(owner);
}

std::optional<ResidentOwner> ResidentLock::currentOwner() {
    if (std::optional<ResidentOwner> owner = heldBy(filePath()))
        return owner;
    return heldBy(earlierFilePath());
}

} // namespace tavorin
