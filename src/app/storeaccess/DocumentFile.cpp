/*
 * Moves whole documents through memory files instead of inside bus messages. documentInFile makes
 * an anonymous memory file with emptyDocumentFile and fills it with writeDocumentFile, while
 * readDocumentFile takes back what a peer left in a file it handed over. Reading and writing both
 * check through isRegular that the descriptor is a regular file, and both use positioned reads and
 * writes, so the descriptor's own offset never moves and the other side needs no seek.
 */
#include "app/storeaccess/DocumentFile.h"
#include "support/ErrnoText.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavorin {

namespace {

// Fills `st` for the caller, which reads the size from it; an fstat failure or a type other than
// regular leaves the reason in `error`.
bool isRegular(int fd, struct stat* st, QString* error) {
    if (::fstat(fd, st) != 0) {
        *error = errnoText();
        return false;
    }
    if (!S_ISREG(st->st_mode)) {
        *error = QStringLiteral("the document was not handed over as a regular file");
        return false;
    }
    return true;
}

} // namespace

std::optional<QDBusUnixFileDescriptor> emptyDocumentFile(QString* error) {
    // MFD_CLOEXEC keeps the descriptor out of programs this process starts; the name only labels
    // the file and need not be unique.
    const int fd = ::memfd_create("tavorin-document", MFD_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot make a memory file - ") + errnoText();
        return std::nullopt;
    }
    QDBusUnixFileDescriptor file;
    // giveFileDescriptor hands the descriptor to the QDBusUnixFileDescriptor, which closes it when
    // the last copy goes, so the raw fd is not closed here.
    file.giveFileDescriptor(fd);
    return file;
}

std::optional<QDBusUnixFileDescriptor> documentInFile(const QByteArray& bytes, QString* error) {
    std::optional<QDBusUnixFileDescriptor> file = emptyDocumentFile(error);
    // When emptyDocumentFile fails, `file` is already empty with its error set and is returned as
    // is; a failed write drops the file instead.
    if (file && !writeDocumentFile(file->fileDescriptor(), bytes, error))
        return std::nullopt;
    return file;
}

std::optional<QByteArray> readDocumentFile(int fd, qsizetype maxBytes, QString* error) {
    struct stat st {};
    if (!isRegular(fd, &st, error))
        return std::nullopt;
    // Checked before allocating, so an oversized file never costs memory; the message rounds the
    // limit down to whole MiB, e.g. a limit of 10 MiB plus one byte reads as 10 MiB.
    if (st.st_size > maxBytes) {
        *error = QStringLiteral("the document is larger than %1 MiB").arg(maxBytes >> 20);
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Reading from offset `done` with pread leaves the descriptor's shared offset where it
        // was.
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errnoText();
            return std::nullopt;
        }
        if (n == 0)
            break; // shrunk meanwhile: what is there
        done += n;
    }
    // `done` falls short only when the file shrank: a stat size of 100 with 60 bytes read gives a
    // 60-byte document.
    bytes.truncate(done);
    return bytes;
}

bool writeDocumentFile(int fd, const QByteArray& bytes, QString* error) {
    struct stat st {};
    if (!isRegular(fd, &st, error))
        return false;
    // Emptied first so that a longer old content does not survive past the end of the new one.
    if (::ftruncate(fd, 0) != 0) {
        *error = errnoText();
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes ends the loop as a failure too, since retrying it would not
        // advance.
        if (n <= 0) {
            *error = errnoText();
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace tavorin
