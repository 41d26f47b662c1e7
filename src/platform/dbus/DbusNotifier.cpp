/*
 * Posts to the freedesktop notification server: post() first asks the server's capabilities to
 * decide whether to escape the body and whether to send actions, then sends Notify and records the
 * server's id under the notification's identifier. A later post with the same identifier passes
 * that id, so the server replaces the earlier notification, and onActionInvoked maps ids back to
 * identifiers. post answers nullopt on success, otherwise a description of the failure.
 */
#include "platform/dbus/DbusNotifier.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace tavorin {

const QString DbusNotifier::service = QStringLiteral("org.freedesktop.Notifications");
const QString DbusNotifier::path = QStringLiteral("/org/freedesktop/Notifications");
const QString DbusNotifier::interface = QStringLiteral("org.freedesktop.Notifications");
const QString DbusNotifier::identifierHint = QStringLiteral("x-tavorin-identifier");

namespace {

QString describe(const QDBusError& error) {
    // Falls back to the error's name when it carries no message.
    return error.message().isEmpty() ? error.name() : error.message();
}

} // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus, QString applicationName)
    : bus_(std::move(bus)), applicationName_(std::move(applicationName)) {}

QCoro::Task<std::optional<QString>> DbusNotifier::post(UserNotification notification) {
    if (!bus_.isConnected())
        co_return QStringLiteral("no session bus: ") + describe(bus_.lastError());

    // The answers may come after this notifier is gone (the process is ending).
    QPointer<DbusNotifier> self(this);
    // Servers that render markup would read a display name such as "A&B <4K>" as tags.
    QDBusPendingReply<QStringList> capabilities =
        co_await bus_.asyncCall(QDBusMessage::createMethodCall(service, path, interface,
                                                               QStringLiteral("GetCapabilities")));
    if (!self)
        co_return QStringLiteral("the notifier was closed");
    if (capabilities.isError())
        co_return describe(capabilities.error());
    QString body = notification.body;
    if (capabilities.value().contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();
    QStringList actions;
    if (capabilities.value().contains(QStringLiteral("actions"))) {
        for (const auto& [key, label] : notification.actions)
            actions << key << label;
    }
    const QString identifier = notification.identifier;

    QDBusMessage notify =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("suppress-sound"), true},
        {identifierHint, notification.identifier},
    };
    // The replaces id is 0 for an identifier never shown, which asks for a new notification; the
    // first post of x sends 0, the server answers 7, and the next post of x sends 7. The empty
    // string is the icon, and -1 leaves the timeout to the server.
    notify << applicationName_ << QVariant::fromValue(quint32(shown_.value(identifier, 0)))
           << QString() << notification.title << body << actions << hints << qint32(-1);
    QDBusPendingReply<quint32> reply = co_await bus_.asyncCall(notify);
    if (reply.isError())
        co_return describe(reply.error());
    if (!self)
        co_return std::nullopt;
    shown_.insert(identifier, reply.value());
    co_return std::nullopt;
}

void DbusNotifier::setActionHandler(ActionHandler handler) {
    // Subscribes only when the first non-empty handler arrives; later handlers reuse that
    // subscription, and an empty one leaves it in place, since onActionInvoked checks the handler
    // each time.
    if (!actionHandler_ && handler)
        bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString)));
    actionHandler_ = std::move(handler);
}

void DbusNotifier::onActionInvoked(uint id, const QString& action) {
    // The signal goes to every client of the server: only this process's notifications count.
    for (auto it = shown_.cbegin(); it != shown_.cend(); ++it) {
        if (it.value() == id && actionHandler_) {
            actionHandler_(it.key(), action);
            return;
        }
    }
}

} // namespace tavorin
