// A notification service for tests.
#pragma once

#include "platform/Notifier.h"

#include <vector>

namespace tavorin {

// Records every notification; fails each one with `failure` when it is set.
class SimNotifier final : public Notifier {
public:
    std::vector<UserNotification> posted;
    std::optional<QString> failure;

    QCoro::Task<std::optional<QString>> post(UserNotification notification) override {
        // Copied explicitly: g++ 12 moves from a member named in co_return.
        if (failure)
            co_return std::optional<QString>(*failure);
        posted.push_back(std::move(notification));
        co_return std::nullopt;
    }
};

} // namespace tavorin
