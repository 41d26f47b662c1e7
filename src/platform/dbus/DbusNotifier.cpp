#include "platform/dbus/DbusNotifier.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tavorin {

const QString DbusNotifier::service = QStringLiteral("org.freedesktop.Notifications");
const QString DbusNotifier::path = QStringLiteral("/org/freedesktop/Notifications");
const QString DbusNotifier::interface = QStringLiteral("org.freedesktop.Notifications");
const QString DbusNotifier::identifierHint = QStringLiteral("x-tavorin-identifier");

namespace {

QString describe(const QDBusError& error) {
    return error.message().isEmpty() ? error.name() : error.message();
}

} // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus, QString applicationName)
    : bus_(std::move(bus)), applicationName_(std::move(applicationName)) {}

QCoro::Task<std::optional<QString>> DbusNotifier::post(UserNotification notification) {
    if (!bus_.isConnected())
        co_return QStringLiteral("no session bus: ") + describe(bus_.lastError());

    // Servers that render markup would read a display name such as "A&B <4K>" as tags.
    QDBusPendingReply<QStringList> capabilities =
        co_await bus_.asyncCall(QDBusMessage::createMethodCall(service, path, interface,
                                                               QStringLiteral("GetCapabilities")));
    if (capabilities.isError())
        co_return describe(capabilities.error());
    QString body = notification.body;
    if (capabilities.value().contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();

    QDBusMessage notify =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("suppress-sound"), true},
        {identifierHint, notification.identifier},
    };
    notify << applicationName_ << QVariant::fromValue(quint32(0)) << QString() << notification.title
           << body << QStringList() << hints << qint32(-1);
    QDBusPendingReply<quint32> reply = co_await bus_.asyncCall(notify);
    if (reply.isError())
        co_return describe(reply.error());
    co_return std::nullopt;
}

} // namespace tavorin
