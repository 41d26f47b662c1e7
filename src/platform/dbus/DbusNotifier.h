// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus).
#pragma once

#include "platform/Notifier.h"

#include <QDBusConnection>

namespace tavorin {

class DbusNotifier final : public Notifier {
public:
    explicit DbusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QString applicationName = QStringLiteral("Tavorin"));

    QCoro::Task<std::optional<QString>> post(UserNotification notification) override;

    static const QString service;
    static const QString path;
    static const QString interface;
    // The hint that carries the notification's own identifier; the protocol has no field
    // for it.
    static const QString identifierHint;

private:
    QDBusConnection bus_;
    QString applicationName_;
};

} // namespace tavorin
