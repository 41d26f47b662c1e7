// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus).
#pragma once

#include "platform/Notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace tavorin {

class DbusNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit DbusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QString applicationName = QStringLiteral("Tavorin"));

    QCoro::Task<std::optional<QString>> post(UserNotification notification) override;
    void setActionHandler(ActionHandler handler) override;

    static const QString service;
    static const QString path;
    static const QString interface;
    // The hint that carries the notification's own identifier; the protocol has no field
    // for it.
    static const QString identifierHint;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);

private:
    QDBusConnection bus_;
    QString applicationName_;
    ActionHandler actionHandler_;
    QHash<QString, uint> shown_; // identifier -> the server's id, to replace it
};

} // namespace tavorin
