/*
 * Builds method calls on the extension's fixed service, object path and interface, and offers
 * three ways to make them: a coroutine, a window-description variant, and a blocking one. The
 * extension's four bus signals are relayed as Qt signals, with JSON payloads parsed into objects.
 * start subscribes to the signals once per bridge, checks the interface version with Hello, then
 * reads the whole state with GetState.
 */
#include "platform/gnome/GnomeShellBridge.h"

#include "support/Log.h"

#include <QCoroDBusPendingCall>
#include <QDBusPendingCall>
#include <QJsonDocument>

namespace tavorin {

namespace {

const QString objectPath = QStringLiteral("/org/tavorin/Shell");
const QString interfaceName = QStringLiteral("org.tavorin.Shell1");
// A placement waits in the shell for the window to land (at most a few seconds).
constexpr int callTimeoutMs = 10000;

} // namespace

const QString GnomeShellBridge::serviceName = QStringLiteral("org.tavorin.Shell");

// Invalid JSON, or a document that is not an object, gives an empty object, which window-answer
// handling ignores.
QJsonObject parseDocument(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

GnomeShellBridge::GnomeShellBridge(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

QDBusMessage GnomeShellBridge::message(const QString& method, const QVariantList& arguments) const {
    QDBusMessage m = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    m.setArguments(arguments);
    return m;
}

QCoro::Task<QDBusMessage> GnomeShellBridge::call(QString method, QVariantList arguments) {
    // Timeouts and failures come back as error-type messages in the reply, not as exceptions.
    QDBusPendingCall pending = bus_.asyncCall(message(method, arguments), callTimeoutMs);
    co_await pending;
    co_return pending.reply();
}

QCoro::Task<std::optional<QJsonObject>> GnomeShellBridge::windowCall(QString method,
                                                                     QVariantList arguments) {
    const QDBusMessage reply = co_await call(method, std::move(arguments));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        logLine(QStringLiteral("GNOME: %1 failed: %2").arg(method, reply.errorMessage()));
        co_return std::nullopt;
    }
    // The extension's answer is a JSON string in the first reply argument.
    co_return parseDocument(reply.arguments().value(0).toString());
}

QDBusMessage GnomeShellBridge::callBlocking(const QString& method, const QVariantList& arguments,
                                            int timeoutMs) {
    return bus_.call(message(method, arguments), QDBus::Block, timeoutMs);
}

QCoro::Task<std::optional<QJsonObject>> GnomeShellBridge::start(QString* error) {
    // `error` is written without a null check, so every caller must pass one.
    if (!bus_.isConnected()) {
        *error = QStringLiteral("no session bus");
        co_return std::nullopt;
    }
    // Subscribed before the greeting, so no change between the state read and the first
    // signal is lost.
    if (!connected_) {
        // The flag keeps a later start on the same bridge from subscribing again and delivering
        // each signal twice.
        connected_ = true;
        // The SLOT signatures are matched as text and must agree with the private slots' parameter
        // types.
        bus_.connect(serviceName, objectPath, interfaceName, QStringLiteral("StateChanged"), this,
                     SLOT(onStateChanged(QString)));
        bus_.connect(serviceName, objectPath, interfaceName, QStringLiteral("MonitorsChanged"),
                     this, SLOT(onMonitorsChanged(QString)));
        bus_.connect(serviceName, objectPath, interfaceName, QStringLiteral("AcceleratorActivated"),
                     this, SLOT(onAcceleratorActivated(uint)));
        bus_.connect(serviceName, objectPath, interfaceName, QStringLiteral("IndicatorActivated"),
                     this, SLOT(onIndicatorActivated(QString, int, int)));
    }
    const QDBusMessage hello = co_await call(QStringLiteral("Hello"), {});
    if (hello.type() != QDBusMessage::ReplyMessage) {
        // Refusal is told apart from absence so the reason says which one happened.
        if (hello.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
            *error = QStringLiteral("Tavorin's GNOME Shell extension refuses this program: %1")
                         .arg(hello.errorMessage());
        else
            *error = QStringLiteral("Tavorin's GNOME Shell extension is not running (%1)")
                         .arg(hello.errorMessage());
        co_return std::nullopt;
    }
    const quint32 version = hello.arguments().value(0).toUInt();
    // Only an exact version match is accepted; older and newer versions are both refused.
    if (version != interfaceVersion) {
        *error = QStringLiteral("Tavorin's GNOME Shell extension speaks version %1 of its "
                                "interface, this Tavorin version %2")
                     .arg(version)
                     .arg(interfaceVersion);
        co_return std::nullopt;
    }
    const QDBusMessage state = co_await call(QStringLiteral("GetState"), {});
    if (state.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("Tavorin's GNOME Shell extension did not report the desktop: %1")
                     .arg(state.errorMessage());
        co_return std::nullopt;
    }
    // A malformed state still counts as success, as an empty object.
    co_return parseDocument(state.arguments().value(0).toString());
}

void GnomeShellBridge::onStateChanged(const QString& json) {
    Q_EMIT stateChanged(parseDocument(json));
}

void GnomeShellBridge::onMonitorsChanged(const QString& json) {
    Q_EMIT monitorsChanged(parseDocument(json));
}

void GnomeShellBridge::onAcceleratorActivated(uint action) {
    Q_EMIT acceleratorActivated(action);
}

void GnomeShellBridge::onIndicatorActivated(const QString& what, int x, int y) {
    Q_EMIT indicatorActivated(what, x, y);
}

} // namespace tavorin
