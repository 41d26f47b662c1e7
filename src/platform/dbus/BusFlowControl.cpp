#include "platform/dbus/BusFlowControl.h"

#include <QDBusConnection>

#include <dbus/dbus.h>

#include <limits>

namespace tavorin {

bool keepReadingEveryMessage(const QDBusConnection& bus) {
    auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
    if (!connection)
        return false;
    // The bus itself bounds what it queues for one connection, and every message read is
    // one the daemon serves and frees: nothing here grows without end.
    dbus_connection_set_max_received_size(connection, std::numeric_limits<long>::max());
    dbus_connection_set_max_received_unix_fds(connection, std::numeric_limits<long>::max());
    return true;
}

} // namespace tavorin
