#include "platform/dbus/BusFlowControl.h"

#include <QDBusConnection>

#include <dbus/dbus.h>

#include <limits>

namespace tavorin {

bool keepReadingEveryMessage(const QDBusConnection& bus) {
    auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
    if (!connection)
        return false;
    // Calls not served yet then wait in this process instead of in the bus's queue for it.
    dbus_connection_set_max_received_size(connection, std::numeric_limits<long>::max());
    dbus_connection_set_max_received_unix_fds(connection, std::numeric_limits<long>::max());
    return true;
}

} // namespace tavorin
