/*
 * Keeps key/value preferences in one JSON file, read lazily and always written whole. Reads go
 * through refresh(), which rereads only when the file's device, inode, size or modification time
 * differ from the descriptor kept open since the last read or write. Each write goes through
 * edit(): it takes an exclusive flock on a sibling .lock file, waiting at most lockWaitMs_,
 * rereads the file under that lock, and applies the caller's change to the current value of one
 * key. commit() then writes the whole object to a temporary file, syncs it and renames it over the
 * original. A file that cannot be parsed is renamed aside under the lock, not overwritten.
 */
#include "store/Preferences.h"

#include "store/PreferencesText.h"
#include "support/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavorin {

namespace {

// A temporary name is the file name, this infix and the six random characters mkostemp fills in,
// which lets removeStaleTemporaries match them with one glob.
const QString kTempInfix = QStringLiteral(".tmp-");

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nativePath(const QString& path) {
    // QFile::encodeName gives the path in the local 8-bit encoding that the POSIX calls expect.
    return QFile::encodeName(path);
}

// Closes a descriptor when it goes out of scope; closing a lock file's descriptor releases it.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    // Moving leaves the source at -1, so only one Fd ever closes a given descriptor.
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor out without closing it; from then on the caller owns it.
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// A rename gives a new inode, and an in-place rewrite changes the size or the nanosecond
// modification time; either one makes load read again.
bool sameFileState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// What the file held when it was read, with the descriptor it was read through.
struct Snapshot {
    // Missing: no file. Loaded: parsed. Corrupt: read but not parsable as either format.
    // Unreadable: it could not be opened or read, or it is not a regular file.
    enum class State { Missing, Loaded, Corrupt, Unreadable };
    State state = State::Missing;
    QJsonObject object;
    QHash<QString, QByteArray> documents; // see PreferencesTextReading
    QString error;
    Fd fd;
    // Taken through the same descriptor that was read, so it describes the bytes that were parsed
    // even if the path is replaced meanwhile.
    struct stat st {};
};

Snapshot readSnapshot(const QString& path) {
    Snapshot snapshot;
    // Without O_NONBLOCK, opening a FIFO put in the file's place would wait for a writer.
    Fd fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        // ENOENT leaves the state Missing with no error, which load treats as an empty file.
        if (errno != ENOENT) {
            snapshot.state = Snapshot::State::Unreadable;
            snapshot.error = errnoText(errno);
        }
        return snapshot;
    }
    // Checked after opening, so a directory or device placed at the path is refused without being
    // read.
    if (::fstat(fd.get(), &snapshot.st) != 0 || !S_ISREG(snapshot.st.st_mode)) {
        snapshot.state = Snapshot::State::Unreadable;
        snapshot.error = QStringLiteral("not a regular file");
        return snapshot;
    }
    QByteArray data;
    // The size is only a hint for the buffer; the loop reads until read returns 0, so a file that
    // grows meanwhile is still read whole.
    data.reserve(static_cast<qsizetype>(snapshot.st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            snapshot.state = Snapshot::State::Unreadable;
            snapshot.error = errnoText(errno);
            return snapshot;
        }
        data.append(buffer, n);
    }
    // The text format is tried first and plain JSON is the fallback; only the text format fills
    // `documents`.
    if (std::optional<PreferencesTextReading> reading = readPreferencesText(data)) {
        snapshot.state = Snapshot::State::Loaded;
        snapshot.object = std::move(reading->object);
        snapshot.documents = std::move(reading->documents);
        snapshot.fd = std::move(fd);
        return snapshot;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        snapshot.state = Snapshot::State::Corrupt;
        snapshot.error = parseError.errorString() + QStringLiteral(" at offset ") +
                         QString::number(parseError.offset);
    } else if (!document.isObject()) {
        snapshot.state = Snapshot::State::Corrupt;
        snapshot.error = QStringLiteral("the top level is not an object");
    } else {
        snapshot.state = Snapshot::State::Loaded;
        snapshot.object = document.object();
    }
    snapshot.fd = std::move(fd);
    return snapshot;
}

// Creates the missing folders of `path` with mode 0700: preferences are nobody else's business.
bool makePrivateDirectory(const QString& path, QString* error) {
    // The path is walked from the root: "/home/u/.config/tavorin" gives "/", "/home/", "/home/u/"
    // and so on, and only parts that stat cannot find are created, so existing folders keep their
    // mode.
    const QStringList parts = QDir::cleanPath(path).split(u'/');
    QString current;
    for (const QString& part : parts) {
        current += part.isEmpty() && current.isEmpty() ? QStringLiteral("/") : part + u'/';
        if (part.isEmpty())
            continue;
        struct stat st {};
        if (::stat(nativePath(current).constData(), &st) == 0)
            continue;
        // EEXIST is accepted because another process may create the same folder between the stat
        // and the mkdir.
        if (::mkdir(nativePath(current).constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot create %1 - %2").arg(current, errnoText(errno));
            return false;
        }
    }
    return true;
}

// Waits for the lock on a helper thread, so that a holder that never lets go (a stopped
// process, a backup tool) holds the caller up for `waitMs` at most. The helper keeps waiting
// after the caller gave up and then lets go at once.
Fd lockWithin(const QString& lockPath, int waitMs, bool* busy, QString* error) {
    Fd fd(::open(nativePath(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                 0600)); // never another file
    if (!fd.valid()) {
        *error = QStringLiteral("cannot open the lock file - ") + errnoText(errno);
        return {};
    }
    // A non-blocking try comes first, so the uncontended case needs no thread.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
        return fd;
    if (errno != EWOULDBLOCK) {
        *error = QStringLiteral("cannot lock - ") + errnoText(errno);
        return {};
    }
    const QString held =
        QStringLiteral("%1 is held by another process").arg(QFileInfo(lockPath).fileName());
    // With no wait allowed, a held lock is reported as busy at once.
    if (waitMs <= 0) {
        *busy = true;
        *error = held;
        return {};
    }
    // The caller and the helper share this through shared_ptr, so whichever finishes last frees
    // it; abandoned tells the helper that the descriptor is now its to close.
    struct Handover {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        int error = 0;
        bool abandoned = false;
    };
    auto handover = std::make_shared<Handover>();
    // The raw number is copied because fd stays with the caller; ownership passes to the helper
    // only when the caller abandons.
    const int raw = fd.get();
    std::thread([handover, raw] {
        int result = 0;
        do
            result = ::flock(raw, LOCK_EX);
        while (result != 0 && errno == EINTR);
        const int failure = result == 0 ? 0 : errno;
        const std::lock_guard guard(handover->mutex);
        if (handover->abandoned) {
            ::close(raw);
            return;
        }
        handover->done = true;
        handover->error = failure;
        handover->ready.notify_one();
    }).detach();
    std::unique_lock guard(handover->mutex);
    // The predicate covers spurious wakeups and a notify that came before the wait began.
    if (handover->ready.wait_for(guard, std::chrono::milliseconds(waitMs),
                                 [&] { return handover->done; })) {
        if (handover->error == 0)
            return fd;
        *error = QStringLiteral("cannot lock - ") + errnoText(handover->error);
        return {};
    }
    // The guard is still held and the predicate was false, so the helper has not reported yet; it
    // will see abandoned, close raw, and so let go of any lock it gets.
    handover->abandoned = true;
    fd.release(); // the helper closes it
    *busy = true;
    *error = held + QStringLiteral(" and was not released within %1 s").arg(waitMs / 1000.0);
    return {};
}

Fd lockBeside(const QString& filePath, int waitMs, bool* busy, QString* error) {
    return lockWithin(filePath + QStringLiteral(".lock"), waitMs, busy, error);
}

// Short writes are continued from where they stopped and EINTR is retried; any other error returns
// false with errno left for the caller's message.
bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Temporary files are only made while the lock is held, so any found under the lock were left
// by a writer that died.
void removeStaleTemporaries(const QString& filePath) {
    // For preferences.json this matches "preferences.json.tmp-*"; Hidden is needed because the
    // pattern alone would skip names that start with a dot.
    const QFileInfo info(filePath);
    const QDir dir = info.dir();
    const QStringList stale = dir.entryList({info.fileName() + kTempInfix + u'*'},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : stale)
        ::unlink(nativePath(dir.filePath(name)).constData());
}

// Bytes that are UTF-8 text are stored as that text, so stored documents stay readable. Qt's
// JSON reader drops a byte order mark at the start of a string, so such text goes as base64.
QJsonValue encodeBytes(const QByteArray& bytes) {
    // Stateless decoding with ConvertInitialBom keeps a leading byte order mark as U+FEFF instead
    // of dropping it, so the check below can see it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    // The round trip rejects bytes that decode only through replacement, so for example a lone
    // 0xFF byte goes as base64, while {"a":1} goes as text.
    if (!decoder.hasError() && !text.contains(QChar(u'\0')) && !text.startsWith(QChar(0xFEFF)) &&
        text.toUtf8() == bytes)
        return QJsonObject{{QStringLiteral("text"), text}};
    return QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(bytes.toBase64())}};
}

std::optional<QByteArray> decodeBytes(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value(QStringLiteral("text"));
    // "text" wins when both keys are present; malformed base64 gives nullopt rather than partly
    // decoded bytes.
    if (text.isString())
        return text.toString().toUtf8();
    const QJsonValue base64 = object.value(QStringLiteral("base64"));
    if (base64.isString()) {
        auto decoded = QByteArray::fromBase64Encoding(base64.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return *decoded;
    }
    return std::nullopt;
}

} // namespace

// Nothing is read here; the first value() or edit() reads the file.
Preferences::Preferences(QString filePath) : filePath_(std::move(filePath)) {}

// Called after each write's lock attempt: the first busy attempt starts the clock, one report is
// logged once lockReportAfterMs has passed, and the next success logs the release only if the busy
// spell was reported.
void Preferences::noteLockState(bool busy) {
    if (!busy) {
        if (lockBusySince_.isValid() && lockReported_)
            logLine(QStringLiteral("Preferences: The lock on %1 was released").arg(filePath_));
        lockBusySince_.invalidate();
        lockReported_ = false;
        return;
    }
    if (!lockBusySince_.isValid())
        lockBusySince_.start();
    if (!lockReported_ && lockBusySince_.elapsed() >= lockReportAfterMs) {
        lockReported_ = true;
        logLine(QStringLiteral("Preferences: %1.lock has been held by another process for %2 s "
                               "and is not released; changes wait until it is")
                    .arg(filePath_)
                    .arg(lockBusySince_.elapsed() / 1000));
    }
}

Preferences::~Preferences() {
    if (heldFd_ >= 0)
        ::close(heldFd_);
}

QString Preferences::defaultFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, so when it is unset or relative the result is
    // ~/.config/tavorin/preferences.json.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tavorin/preferences.json");
}

QString Preferences::directory() const {
    return QFileInfo(filePath_).absolutePath();
}

std::optional<QByteArray> Preferences::bytes(const QString& key) const {
    return decodeBytes(value(key));
}

// Each document found by the last read is handed out once; a second call returns nullopt until a
// reread fills documents_ again.
std::optional<QByteArray> Preferences::takeReadBytes(const QString& key) const {
    const auto found = documents_.constFind(key);
    if (found == documents_.constEnd())
        return std::nullopt;
    QByteArray bytes = *found;
    documents_.erase(found);
    return bytes;
}

std::optional<QStringList> Preferences::stringList(const QString& key) const {
    const QJsonValue v = value(key);
    // A missing key, a non-array, or any element that is not a string gives nullopt rather than a
    // partial list.
    if (!v.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : v.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<QByteArray> Preferences::storedJson(const QString& key) const {
    const QJsonValue v = value(key);
    // Undefined means the key is absent; a stored null still comes back as the text null.
    if (v.isUndefined())
        return std::nullopt;
    return jsonText(v);
}

bool Preferences::boolean(const QString& key) const {
    const QJsonValue v = value(key);
    return v.isBool() && v.toBool();
}

double Preferences::number(const QString& key) const {
    const QJsonValue v = value(key);
    // A missing key and a value that is not a number both read as 0.0.
    return v.isDouble() ? v.toDouble() : 0.0;
}

QJsonValue Preferences::bytesValue(const QByteArray& bytes) {
    return encodeBytes(bytes);
}

std::optional<QByteArray> Preferences::bytesOf(const QJsonValue& value) {
    return decodeBytes(value);
}

QByteArray Preferences::jsonText(const QJsonValue& value) {
    // QJsonDocument only serialises arrays and objects, so the value is wrapped in a one-element
    // array and the brackets are cut off: true becomes [true], then true.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool Preferences::setBytes(const QString& key, const QByteArray& value) {
    return write(key, encodeBytes(value));
}

bool Preferences::setStringList(const QString& key, const QStringList& value) {
    return write(key, QJsonValue(QJsonArray::fromStringList(value)));
}

bool Preferences::setBoolean(const QString& key, bool value) {
    return write(key, QJsonValue(value));
}

bool Preferences::setNumber(const QString& key, double value) {
    // JSON has no form for NaN or infinity, so such values are refused before any lock or file
    // work.
    if (!std::isfinite(value)) {
        lastWriteError_ = QStringLiteral("%1 is not a finite number").arg(value);
        logLine(QStringLiteral("Preferences: Failed to write '%1' - %2").arg(key, lastWriteError_),
                LogPriority::error);
        return false;
    }
    return write(key, QJsonValue(value));
}

bool Preferences::remove(const QString& key) {
    return write(key, std::nullopt);
}

QJsonValue Preferences::value(const QString& key) const {
    // Every read may stat the file, so values written by other processes show up without an
    // explicit reload.
    refresh();
    return values_.value(key);
}

void Preferences::refresh() const {
    load(false);
}

// `locked` says whether the caller holds the write lock; it decides how a stat failure is treated
// and whether load may take the lock itself to move a damaged file aside.
bool Preferences::load(bool locked) const {
    // Empties memory and drops the held descriptor, so the next load cannot take the fast path.
    auto forget = [this] {
        values_ = {};
        documents_.clear();
        if (heldFd_ >= 0)
            ::close(std::exchange(heldFd_, -1));
    };
    struct stat current {};
    // ENOTDIR means a folder on the path is a plain file; both that and ENOENT read as no
    // preferences.
    if (::stat(nativePath(filePath_).constData(), &current) != 0) {
        // A folder on the way that is a file: nothing is stored there either.
        if (errno != ENOENT && errno != ENOTDIR) {
            lastReadError_ = errnoText(errno);
            return !locked; // a reader keeps what it last read; a writer must not go on
        }
        lastReadError_.clear();
        forget();
        return true;
    }
    if (!S_ISREG(current.st_mode)) {
        lastReadError_ = QStringLiteral("not a regular file");
        logLine(
            QStringLiteral("Preferences: Could not read %1 - %2").arg(filePath_, lastReadError_));
        forget();
        return false;
    }
    struct stat held {};
    // The fast path: the descriptor from the last read or write still matches the file, so memory
    // is current.
    if (heldFd_ >= 0 && ::fstat(heldFd_, &held) == 0 && sameFileState(held, current))
        return true;

    Snapshot snapshot = readSnapshot(filePath_);
    if (snapshot.state == Snapshot::State::Corrupt) {
        // Only one process should move a damaged file aside, and a writer may have replaced it
        // meanwhile: look again under the lock. (flock would wait for ourselves if we took it
        // twice.)
        Fd lock;
        if (!locked) {
            QString error;
            bool busy = false;
            // Busy and the error are dropped here; without the lock the damaged file stays where
            // it is and memory is emptied below.
            lock = lockBeside(filePath_, lockWaitMs_, &busy, &error);
            if (lock.valid())
                snapshot = readSnapshot(filePath_);
        }
        if (snapshot.state == Snapshot::State::Corrupt && (locked || lock.valid()))
            setAside(snapshot.error);
    }
    switch (snapshot.state) {
    case Snapshot::State::Loaded:
        lastReadError_.clear();
        values_ = std::move(snapshot.object);
        documents_ = std::move(snapshot.documents);
        if (heldFd_ >= 0)
            ::close(heldFd_);
        heldFd_ = snapshot.fd.release();
        return true;
    case Snapshot::State::Missing:
    // Corrupt empties memory just like Missing, whether or not the file was moved aside.
    case Snapshot::State::Corrupt:
        lastReadError_.clear();
        forget();
        return true;
    case Snapshot::State::Unreadable:
        logLine(
            QStringLiteral("Preferences: Could not read %1 - %2").arg(filePath_, snapshot.error));
        lastReadError_ = snapshot.error;
        forget();
        return false;
    }
    return true;
}

// Renames a file that cannot be parsed, so the user's data is never deleted. Called with the
// lock held.
void Preferences::setAside(const QString& reason) const {
    // The stamp goes down to milliseconds, and a name that still collides gets -2, -3 and so on
    // appended.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString target = filePath_ + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = filePath_ + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    if (::rename(nativePath(filePath_).constData(), nativePath(target).constData()) != 0) {
        logLine(QStringLiteral("Preferences: Could not parse %1 (%2) and could not move it aside - "
                               "%3; starting empty")
                    .arg(filePath_, reason, errnoText(errno)),
                LogPriority::error);
        return;
    }
    logLine(QStringLiteral("Preferences: Could not parse %1 (%2); moved it to %3 and started empty")
                .arg(filePath_, reason, target),
            LogPriority::warning);
    // Kept for callers to tell the user where the damaged file went.
    setAsideNotice_ = target;
}

bool Preferences::write(const QString& key, const std::optional<QJsonValue>& value) {
    // The change ignores the current value: a value replaces it and nullopt removes the key.
    return edit(key, [&](const QJsonValue&) {
        return value ? ValueEdit::replace(*value) : ValueEdit{ValueEdit::Outcome::Remove, {}, {}};
    });
}

bool Preferences::edit(const QString& key,
                       const std::function<ValueEdit(const QJsonValue&)>& change) {
    auto fail = [&](const QString& error) {
        lastWriteError_ = error;
        logLine(QStringLiteral("Preferences: Failed to write '%1' to %2 - %3")
                    .arg(key, filePath_, error));
        return false;
    };

    QString error;
    // The folder is created before locking because the lock file lives in it.
    if (!makePrivateDirectory(directory(), &error))
        return fail(error);
    bool busy = false;
    Fd lock = lockBeside(filePath_, lockWaitMs_, &busy, &error);
    noteLockState(busy);
    if (!lock.valid()) {
        // Only a lock held elsewhere counts as locked; failing to open the lock file does not.
        lastWriteLocked_ = busy;
        return fail(error);
    }
    lastWriteLocked_ = false;

    // Start from what is on disk now, so what other processes wrote since our last read
    // survives, in other keys and in this one.
    if (!load(true))
        return fail(QStringLiteral("cannot read the current file - ") + lastReadError_);
    removeStaleTemporaries(filePath_);

    const QJsonValue current = values_.value(key);
    // The change sees the value as stored now, undefined when the key is absent.
    const ValueEdit outcome = change(current);
    QJsonObject object = values_;
    switch (outcome.outcome) {
    case ValueEdit::Outcome::Unchanged:
        lastWriteError_.clear();
        return true;
    case ValueEdit::Outcome::Refuse:
        // A refusal writes nothing and is not logged; the reason goes to lastWriteError_.
        lastWriteError_ = outcome.reason;
        return false;
    case ValueEdit::Outcome::Replace:
        // Replacing an existing value with an equal one skips the disk write entirely.
        if (current == outcome.value && !current.isUndefined()) {
            lastWriteError_.clear();
            return true;
        }
        object.insert(key, outcome.value);
        break;
    case ValueEdit::Outcome::Remove:
        object.remove(key);
        break;
    }
    return commit(key, object);
}

// Writes `object` as the whole file; called with the lock held.
bool Preferences::commit(const QString& key, const QJsonObject& object) {
    auto fail = [&](const QString& error) {
        lastWriteError_ = error;
        logLine(QStringLiteral("Preferences: Failed to write '%1' to %2 - %3")
                    .arg(key, filePath_, error));
        return false;
    };
    // Indented output keeps the file readable by hand; the whole object is written, not just this
    // key.
    const QByteArray data = QJsonDocument(object).toJson(QJsonDocument::Indented);

    // The temporary file sits beside the target, on the same filesystem, which rename needs to
    // replace the file in one step.
    QByteArray tempPath = nativePath(filePath_ + kTempInfix + QStringLiteral("XXXXXX"));
    Fd temp(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!temp.valid())
        return fail(QStringLiteral("cannot create a temporary file - ") + errnoText(errno));
    auto discard = [&](const QString& what) {
        const int saved = errno;
        ::unlink(tempPath.constData());
        return fail(what + QStringLiteral(" - ") + errnoText(saved));
    };
    // 0600 is set explicitly so the file mode does not depend on the umask.
    if (::fchmod(temp.get(), 0600) != 0)
        return discard(QStringLiteral("cannot set the file mode"));
    if (!writeAll(temp.get(), data))
        return discard(QStringLiteral("cannot write"));
    // Syncing before the rename means the new name never points at content that has not reached
    // the disk.
    if (::fsync(temp.get()) != 0)
        return discard(QStringLiteral("cannot flush to disk"));
    if (::rename(tempPath.constData(), nativePath(filePath_).constData()) != 0)
        return discard(QStringLiteral("cannot replace the file"));
    // Make the rename itself durable.
    Fd dir(::open(nativePath(directory()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed directory sync is not reported, because the new file is already in place.
    if (dir.valid())
        ::fsync(dir.get());

    values_ = object;
    // The document from the earlier read for this key no longer matches what was written.
    documents_.remove(key);
    if (heldFd_ >= 0)
        ::close(heldFd_);
    // The temporary file's descriptor now names the file in place, so the next refresh finds it
    // unchanged and skips rereading what was just written.
    heldFd_ = temp.release();
    lastWriteError_.clear();
    return true;
}

} // namespace tavorin
