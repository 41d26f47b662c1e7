// Desktop notifications shown to the user at once, without sound.
#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavorin {

struct UserNotification {
    QString identifier; // unique per notification, e.g. "tavorin.autoApply.<UUID>"
    QString title;
    QString body; // plain text
    // Buttons (key, label), offered only where the desktop shows them.
    std::vector<std::pair<QString, QString>> actions{};
};

class Notifier {
public:
    virtual ~Notifier() = default;

    // Completes with nothing once the notification was handed over, or with a readable
    // description of why it could not be.
    // A notification posted again with the same identifier replaces the one shown.
    virtual QCoro::Task<std::optional<QString>> post(UserNotification notification) = 0;

    // Called with the notification's identifier and the action's key when the user picks one.
    using ActionHandler = std::function<void(const QString& identifier, const QString& action)>;
    virtual void setActionHandler(ActionHandler) {}
};

} // namespace tavorin
