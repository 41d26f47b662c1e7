// Tavorin's end of the conversation with its resident KWin script: a receiver object on the
// session bus that takes the script's reports and hands it queued commands.
#pragma once

#include "platform/kwin/KWinScripts.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <optional>

namespace tavorin {

class KWinBridge : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavorin.KWinBridge")

public:
    explicit KWinBridge(QDBusConnection bus, QObject* parent = nullptr);
    ~KWinBridge() override;

    // Finds KWin on the bus, registers the receiver and loads the resident script. False, with
    // the reason in `error`, when KWin is not there or refuses the script.
    QCoro::Task<bool> start(QString* error);

    // KWin left the bus: its script and any open poll are gone with it.
    void forgetKWin();

    // Queues a command for the script; it leaves with the script's next poll.
    void send(const QJsonObject& command);

    QDBusConnection& bus() { return bus_; }
    // Where the receiver is on the bus, and the name the script is loaded under.
    QString objectPath() const { return path_; }
    QString pluginName() const { return plugin_; }

    // Called by the script (over D-Bus) only.
public Q_SLOTS:
    Q_SCRIPTABLE void report(const QString& json);
    Q_SCRIPTABLE QString next();

Q_SIGNALS:
    // The script runs (again): anything it must hold is sent anew.
    void scriptStarted();
    // One report of the script: a JSON object whose "kind" says what it carries.
    void reported(const QJsonObject& report);

private:
    bool fromKWin();
    void answerPoll();

    QDBusConnection bus_;
    KWinScripts scripts_;
    QString path_;
    QString plugin_;
    int kwinMajorVersion_ = -1; // of the KWin the script was last loaded into; 0: unknown
    QString kwinOwner_;
    bool registered_ = false;
    bool loaded_ = false;
    bool strangerLogged_ = false;
    std::optional<QDBusMessage> pendingPoll_;
    QJsonArray queue_;
    QTimer pollExpiry_;
};

} // namespace tavorin
