#include "support/JournalStream.h"

#include <QList>

#include <systemd/sd-journal.h>

#include <sys/stat.h>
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

bool sendToJournal(const QByteArray& line, LogPriority priority) {
    // MESSAGE is sent with its length, so no byte of the line is read as a format.
    return sd_journal_send("MESSAGE=%.*s", static_cast<int>(line.size()), line.constData(),
                           "PRIORITY=%d", static_cast<int>(priority), "SYSLOG_IDENTIFIER=tavorin",
                           nullptr) >= 0;
}

} // namespace tavorin
