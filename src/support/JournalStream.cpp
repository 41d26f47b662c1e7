#include "support/JournalStream.h"

#include <QList>

#include <systemd/sd-journal.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tavorin {

namespace {

// Where journald listens for the entries sd_journal_send sends.
constexpr const char* journalSocketPath = "/run/systemd/journal/socket";

bool parseDecimal(const QByteArray& text, unsigned long long* value) {
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    *value = text.toULongLong(&ok);
    return ok;
}

} // namespace

bool journalStreamNames(const QByteArray& value, dev_t device, ino_t inode) {
    const QList<QByteArray> parts = value.split(':');
    unsigned long long streamDevice = 0;
    unsigned long long streamInode = 0;
    return parts.size() == 2 && parseDecimal(parts[0], &streamDevice) &&
           parseDecimal(parts[1], &streamInode) && streamDevice == device && streamInode == inode;
}

bool standardErrorIsJournal() {
    static const bool journal = [] {
        const QByteArray value = qgetenv("JOURNAL_STREAM");
        struct stat status {};
        if (value.isEmpty() || ::fstat(STDERR_FILENO, &status) != 0 ||
            !journalStreamNames(value, status.st_dev, status.st_ino))
            return false;
        // The journal library drops entries without a word when its socket is missing; then
        // the stream, whoever reads it now, keeps the lines.
        struct stat socket {};
        return ::stat(journalSocketPath, &socket) == 0 && S_ISSOCK(socket.st_mode);
    }();
    return journal;
}

namespace {

using JournalSend = decltype(&sd_journal_sendv);

// The journal library is loaded with the first entry: the command line, run from a terminal,
// never writes one and starts faster without it.
JournalSend journalSend() {
    static const JournalSend send = []() -> JournalSend {
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<JournalSend>(::dlsym(library, "sd_journal_sendv"))
                       : nullptr;
    }();
    return send;
}

iovec field(const QByteArray& text) {
    return {const_cast<char*>(text.constData()), static_cast<size_t>(text.size())};
}

} // namespace

bool sendToJournal(const QByteArray& line, LogPriority priority) {
    const JournalSend send = journalSend();
    if (!send)
        return false;
    // Each field goes with its length: no byte of the line is read as a format.
    const QByteArray message = "MESSAGE=" + line;
    const QByteArray rank = "PRIORITY=" + QByteArray::number(static_cast<int>(priority));
    const QByteArray identifier = QByteArrayLiteral("SYSLOG_IDENTIFIER=tavorin");
    const iovec fields[] = {field(message), field(rank), field(identifier)};
    return send(fields, 3) >= 0;
}

} // namespace tavorin
