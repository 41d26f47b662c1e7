// A private session bus for one test, ended with the object.
#pragma once

#include "ChildProcess.h"

#include <QString>

namespace tavorin::test {

class DBusSession {
public:
    // `configFile` empty: the standard session configuration.
    explicit DBusSession(QString configFile = QString());

    bool start();
    // The bus address, for DBUS_SESSION_BUS_ADDRESS or QDBusConnection::connectToBus.
    QString address() const { return address_; }

private:
    QString configFile_;
    ChildProcess process_;
    QString address_;
};

} // namespace tavorin::test
