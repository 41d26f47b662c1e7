// Documents handed between a command and the daemon as an open file instead of inside one
// session-bus message: a layouts document may be tens of megabytes, and a message that large
// can leave the daemon unable to answer anything else.
#pragma once

#include <QByteArray>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include <optional>

namespace tavorin {

// A memory file holding `bytes`, positioned at its start.
std::optional<QDBusUnixFileDescriptor> documentInFile(const QByteArray& bytes, QString* error);
// An empty memory file for the daemon to write into.
std::optional<QDBusUnixFileDescriptor> emptyDocumentFile(QString* error);

// The whole content of a regular file handed over by a peer, of at most `maxBytes` bytes.
// Anything else (a pipe, a socket, a device) is refused: reading it could wait for ever.
std::optional<QByteArray> readDocumentFile(int fd, qsizetype maxBytes, QString* error);
// Replaces the content of a regular file handed over by a peer with `bytes`.
bool writeDocumentFile(int fd, const QByteArray& bytes, QString* error);

} // namespace tavorin
