// Starting a desktop's services again once the desktop is back on the bus: it may take its bus
// name a while before it answers, so a start is tried a few times.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tavorin {

// Tries `start` up to `attempts` times, `pause` apart, while `owner` lives. Says whether one
// attempt started (the last failure is in `error`); nullopt once `owner` is gone.
QCoro::Task<std::optional<bool>> startWithAttempts(QObject* owner, int attempts,
                                                   std::chrono::milliseconds pause,
                                                   std::function<QCoro::Task<bool>(QString*)> start,
                                                   QString* error);

} // namespace tavorin
