/*
 * Watches logind on the system bus: the constructor subscribes to the manager's PrepareForSleep,
 * then findSession asks for this session's object path, subscribes to its Unlock signal and emits
 * ready. Any failure along the way goes through unavailable(), which logs the reason and emits
 * ready instead, so every path ends in exactly one ready.
 */
#include "platform/dbus/SessionWakeWatch.h"

#include "support/Log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

namespace tavorin {

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace

SessionWakeWatch::SessionWakeWatch(QDBusConnection systemBus, QObject* parent)
    : QObject(parent), bus_(std::move(systemBus)) {
    if (!bus_.isConnected()) {
        unavailable(QStringLiteral("no system bus - ") + bus_.lastError().message());
        return;
    }
    bus_.connect(login1Service, managerPath, managerInterface, QStringLiteral("PrepareForSleep"),
                 this, SLOT(prepareForSleep(bool)));
    findSession();
}

void SessionWakeWatch::findSession() {
    // The desktop session names itself; a process started outside one is found by its pid.
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage call =
        sessionId.isEmpty()
            ? QDBusMessage::createMethodCall(login1Service, managerPath, managerInterface,
                                             QStringLiteral("GetSessionByPID"))
            : QDBusMessage::createMethodCall(login1Service, managerPath, managerInterface,
                                             QStringLiteral("GetSession"));
    if (sessionId.isEmpty())
        call << static_cast<uint>(getpid());
    else
        call << sessionId;
    // A timeout or error reply lands in unavailable() like any other failure, leaving sessionPath
    // empty.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    unavailable(reply.error().message());
                    return;
                }
                sessionPath_ = reply.value().path();
                // Unlock is subscribed only once the path is known, since it is a signal of the
                // session object, not of the manager.
                bus_.connect(login1Service, sessionPath_, sessionInterface,
                             QStringLiteral("Unlock"), this, SLOT(sessionUnlocked()));
                Q_EMIT ready();
            });
}

void SessionWakeWatch::unavailable(const QString& why) {
    logLine(QStringLiteral("Tavorin: No login manager to report waking from sleep (%1); displays "
                           "are checked when they report a change")
                .arg(why));
    Q_EMIT ready();
}

void SessionWakeWatch::prepareForSleep(bool sleeping) {
    // PrepareForSleep carries true before sleeping and false after waking; only waking is
    // reported.
    if (sleeping) {
        logLine(QStringLiteral("Tavorin: Going to sleep"));
        return;
    }
    logLine(QStringLiteral("Tavorin: Woke from sleep"));
    Q_EMIT wokeUp();
}

void SessionWakeWatch::sessionUnlocked() {
    logLine(QStringLiteral("Tavorin: Session unlocked"));
    Q_EMIT unlocked();
}

} // namespace tavorin
