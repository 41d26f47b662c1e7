// Log lines of a Tavorin started by systemd go to the journal as entries with a priority, so
// `journalctl --user -u tavorin -p warning` finds the problems among the routine lines.
#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace tavorin {

// How much a log line matters, as syslog and the journal rank it.
enum class LogPriority { error = 3, warning = 4, info = 6 };

// Whether JOURNAL_STREAM's value ("DEVICE:INODE", both decimal) names the stream with this
// device and inode. systemd sets it for the stream it connects to the journal; a child whose
// standard error was redirected elsewhere inherits the variable but not the stream.
bool journalStreamNames(const QByteArray& value, dev_t device, ino_t inode);

// Whether standard error is the journal stream systemd handed over and the journal listens;
// read once.
bool standardErrorIsJournal();

// Writes one line to the journal as Tavorin's; false when the journal did not take it.
bool sendToJournal(const QByteArray& line, LogPriority priority);

} // namespace tavorin
