// Desktop notifications shown to the user at once, without sound.
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tavorin {

struct UserNotification {
    QString identifier; // unique per notification, e.g. "tavorin.autoApply.<UUID>"
    QString title;
    QString body; // plain text
};

class Notifier {
public:
    virtual ~Notifier() = default;

    // Completes with nothing once the notification was handed over, or with a readable
    // description of why it could not be.
    virtual QCoro::Task<std::optional<QString>> post(UserNotification notification) = 0;
};

} // namespace tavorin
