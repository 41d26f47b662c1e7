// Waking from sleep and unlocking the session, as the login manager (logind) reports them on
// the system bus. Most monitor changes happen while a laptop sleeps, and not every X server
// reports them afterwards, so the displays are worth a fresh look at these moments.
// Without a system bus or a login manager nothing is reported; that is logged once.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tavorin {

class SessionWakeWatch : public QObject {
    Q_OBJECT

public:
    explicit SessionWakeWatch(QDBusConnection systemBus, QObject* parent = nullptr);

    // The session whose unlocking is watched, once the login manager has named it.
    QString sessionPath() const { return sessionPath_; }

Q_SIGNALS:
    void wokeUp();
    void unlocked();
    // The login manager answered (or could not be reached): watching is as set up as it gets.
    void ready();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
    void sessionUnlocked();

private:
    void findSession();
    void unavailable(const QString& why);

    QDBusConnection bus_;
    QString sessionPath_;
};

} // namespace tavorin
