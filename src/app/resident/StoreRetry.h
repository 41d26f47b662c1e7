// Answers a session-bus call whose change could not be stored yet because another process
// holds the preferences file's lock: the change stays in the daemon's memory, the save is
// tried again every few tens of milliseconds, and the call is answered once it is stored, or
// with an error once `boundMs` have passed. Only the caller waits; the daemon serves others.
// The change is taken back before that error, so a caller told of a failure never finds it
// stored later.
#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QVariantList>

#include <functional>

namespace tavorin {

struct StoreRetry {
    static constexpr int boundMs = 5000;
    static constexpr int intervalMs = 50;

    std::function<bool()> save;       // true once stored
    std::function<QString()> problem; // why the last save failed
    QString failure;                  // the error message's start when it never is
};

// A change asked for on the bus whose save just failed. While another process only holds the
// lock (`waitsForLock`), the call is answered once the change is stored (`answer` makes the
// reply then, so a hotkey is registered only once its combination is stored) or refused when
// the wait is over; otherwise it is refused at once. A refused change is taken back first.
void storeOrTakeBack(const QDBusContext& call, bool waitsForLock, StoreRetry retry,
                     std::function<QDBusMessage()> answer, std::function<void()> takeBack);

} // namespace tavorin
