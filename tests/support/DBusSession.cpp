/*
 * Runs dbus-daemon in the foreground as a ChildProcess and keeps the address it prints. The
 * daemon's group is stopped when this object, and with it its ChildProcess member, is destroyed.
 */
#include "DBusSession.h"

#include <QProcessEnvironment>

namespace tavorin::test {

DBusSession::DBusSession(QString configFile) : configFile_(std::move(configFile)) {}

bool DBusSession::start() {
    // --print-address=1 writes the address to descriptor 1, which readLine reads. --nofork keeps
    // the daemon itself as the child, so stop reaches it.
    QStringList arguments{QStringLiteral("--print-address=1"), QStringLiteral("--nofork")};
    arguments << (configFile_.isEmpty() ? QStringLiteral("--session")
                                        : QStringLiteral("--config-file=") + configFile_);
    if (!process_.start(QStringLiteral("dbus-daemon"), arguments,
                        QProcessEnvironment::systemEnvironment()))
        return false;
    // The daemon prints its address once it listens.
    address_ = QString::fromUtf8(process_.readLine(10000));
    // An empty address means the daemon exited, or printed nothing within 10 s.
    return !address_.isEmpty();
}

} // namespace tavorin::test
