/*
 * Serves the tray application's ShowPopup bus method and lets a second start call it on the
 * running instance. askRunningToShowPopup turns the bus reply into one of three results.
 */
#include "app/resident/InterfaceService.h"

#include "app/resident/DaemonService.h"

#include <QDBusMessage>

namespace tavorin {

namespace {

// A running Tavorin answers at once; one that does not within this is stuck.
constexpr int showPopupTimeoutMs = 5000;

} // namespace

void InterfaceService::ShowPopup() {
    // The bus reply goes out empty at once; whatever is connected to the signal does the showing.
    Q_EMIT showPopupRequested();
}

ShowPopupResult askRunningToShowPopup(QDBusConnection bus, QString* problem) {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(daemonServiceName, interfaceObjectPath,
                                       interfaceInterfaceName, QStringLiteral("ShowPopup"));
    // Blocks for at most five seconds. Any reply that is not an error counts as shown.
    const QDBusMessage reply = bus.call(call, QDBus::Block, showPopupTimeoutMs);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return ShowPopupResult::shown;
    // These three errors mean the name answered but has no Interface object, so a resident without
    // an interface is running.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
        return ShowPopupResult::noInterface;
    *problem = reply.errorMessage();
    return ShowPopupResult::noAnswer;
}

} // namespace tavorin
