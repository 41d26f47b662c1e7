// Answers a session-bus call whose change could not be stored yet because another process
// holds the preferences file's lock: the change stays in the daemon's memory, the save is
// tried again every few tens of milliseconds, and the call is answered once it is stored, or
// with an error once `boundMs` have passed. Only the caller waits; the daemon serves others.
// With `withdraw`, the change is taken back before that error, so a caller told of a failure
// never finds the change stored later.
#pragma once

#include <QCoroTask>
#include <QDBusConnection>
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

QCoro::Task<> storeThenReply(StoreRetry retry, QDBusConnection bus, QDBusMessage reply,
                             QDBusMessage call, std::function<void()> withdraw = {});
// The same for an answer that follows from the stored change (a hotkey registered once its
// combination is stored): `answer` makes it then.
QCoro::Task<> storeThenAnswer(StoreRetry retry, QDBusConnection bus,
                              std::function<QDBusMessage()> answer, QDBusMessage call,
                              std::function<void()> withdraw);

} // namespace tavorin
