// What a bus connection keeps reading. libdbus stops reading a connection while the messages
// it received and that are not freed yet hold 63 MiB (or 4096 file descriptors), and reads
// again from whichever thread frees the one that brings them below. QtDBus reads on a thread
// of its own but frees a call on the thread of the object that served it, where it cannot turn
// the socket's reading back on ("Socket notifiers cannot be enabled or disabled from another
// thread"): after one call that large, or a burst of calls the main thread is slow to serve,
// the connection never reads again, replies and the termination's release of the bus name
// included.
#pragma once

class QDBusConnection;

namespace tavorin {

// Lifts those limits on `bus`, so that its reading is never turned off; before the first
// message is served. False when `bus` has no connection.
bool keepReadingEveryMessage(const QDBusConnection& bus);

} // namespace tavorin
