/*
 * Follows the portal's color-scheme setting: the constructor subscribes to SettingChanged and then
 * sends one Read, and both answers go through take(), which maps the number to a ColorScheme and
 * emits schemeChanged only when it differs from the last one. ready fires once, after the Read
 * answers or fails, or on the next event-loop turn when the bus is not connected.
 */
#include "platform/dbus/ColorSchemeWatch.h"

#include "support/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tavorin {

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
constexpr int portalTimeoutMs = 5000;

// Read answers a variant inside a variant; the signal carries one level.
QVariant unwrapped(QVariant value) {
    // Peels at most four QDBusVariant layers, enough for Read's two and the signal's one; anything
    // nested deeper stays a QDBusVariant and later reads as no number, hence no preference.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

ColorScheme colorSchemeFromPortal(uint value) {
    switch (value) {
    case 1:
        return ColorScheme::Dark;
    case 2:
        return ColorScheme::Light;
    default:
        return ColorScheme::NoPreference;
    }
}

ColorSchemeWatch::ColorSchemeWatch(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), bus_(std::move(sessionBus)) {
    // Queued rather than emitted here, so a caller that connects to ready after construction still
    // receives it; the scheme stays NoPreference.
    if (!bus_.isConnected()) {
        QMetaObject::invokeMethod(this, &ColorSchemeWatch::ready, Qt::QueuedConnection);
        return;
    }
    // Subscribed before the Read is sent, so a change made while the read is in flight is still
    // heard.
    bus_.connect(service, path, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(service, path, settingsInterface, QStringLiteral("Read"));
    read << appearance << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read, portalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                // On failure the scheme stays NoPreference, and ready is still emitted below.
                if (reply.isError()) {
                    logLine(QStringLiteral("Tavorin: No light or dark preference from the "
                                           "desktop portal (%1); following the style's palette")
                                .arg(reply.error().message()));
                } else {
                    take(reply.argumentAt(0));
                }
                Q_EMIT ready();
            });
}

void ColorSchemeWatch::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // Only the appearance namespace's color-scheme key counts; every other setting the portal
    // announces is ignored.
    if (arguments.size() == 3 && arguments[0].toString() == appearance &&
        arguments[1].toString() == colorSchemeKey)
        take(arguments[2]);
}

void ColorSchemeWatch::take(const QVariant& portalValue) {
    const QVariant value = unwrapped(portalValue);
    bool isNumber = false;
    const uint number = value.toUInt(&isNumber);
    // Example: 1 gives Dark and emits schemeChanged(Dark), and a second 1 emits nothing; a string
    // or other non-number gives NoPreference.
    const ColorScheme scheme = isNumber ? colorSchemeFromPortal(number) : ColorScheme::NoPreference;
    if (scheme == scheme_)
        return;
    scheme_ = scheme;
    Q_EMIT schemeChanged(scheme);
}

} // namespace tavorin
