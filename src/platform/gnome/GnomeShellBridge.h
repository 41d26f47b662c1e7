// Tavorin's end of the conversation with its GNOME Shell extension: calls to the extension's
// versioned interface on the session bus, and its signals as Qt signals.
#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>

#include <optional>

namespace tavorin {

class GnomeShellBridge : public QObject {
    Q_OBJECT

public:
    static constexpr quint32 interfaceVersion = 1;
    static const QString serviceName;

    explicit GnomeShellBridge(QDBusConnection bus, QObject* parent = nullptr);

    // Greets the extension (its interface version must match) and reads the whole state.
    // False, with the reason in `error`, when the extension is not there or refuses.
    QCoro::Task<std::optional<QJsonObject>> start(QString* error);

    // Calls a method; the reply, or an error reply.
    QCoro::Task<QDBusMessage> call(QString method, QVariantList arguments);
    // Calls a method whose answer is one window's description; nothing on an error (logged).
    QCoro::Task<std::optional<QJsonObject>> windowCall(QString method, QVariantList arguments);
    // Waits for the answer only as long as `timeoutMs`, blocking: for callers that must
    // answer at once (a hotkey registration).
    QDBusMessage callBlocking(const QString& method, const QVariantList& arguments, int timeoutMs);

    QDBusConnection& bus() { return bus_; }

Q_SIGNALS:
    void stateChanged(const QJsonObject& state);
    void monitorsChanged(const QJsonObject& state);
    void acceleratorActivated(quint32 action);
    void indicatorActivated(const QString& what, int x, int y);

private Q_SLOTS:
    void onStateChanged(const QString& json);
    void onMonitorsChanged(const QString& json);
    void onAcceleratorActivated(uint action);
    void onIndicatorActivated(const QString& what, int x, int y);

private:
    QDBusMessage message(const QString& method, const QVariantList& arguments) const;

    QDBusConnection bus_;
    bool connected_ = false;
};

QJsonObject parseDocument(const QString& json);

} // namespace tavorin
