// The desktop's light or dark preference, as the desktop portal publishes it
// (org.freedesktop.appearance color-scheme). GNOME's and KDE's style settings set it, and
// Qt 6.4's own platform themes do not read it, so a dark desktop would otherwise get a light
// Tavorin. Without a portal the preference reads as none and nothing is reported again.
#pragma once

#include "platform/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace tavorin {

// The portal's number for a scheme: 1 dark, 2 light, anything else no preference.
ColorScheme colorSchemeFromPortal(uint value);

class ColorSchemeWatch : public QObject {
    Q_OBJECT

public:
    explicit ColorSchemeWatch(QDBusConnection sessionBus, QObject* parent = nullptr);

    ColorScheme scheme() const { return scheme_; }

Q_SIGNALS:
    void schemeChanged(ColorScheme scheme);
    // The portal answered (or could not be reached): scheme() is as known as it gets.
    void ready();

private Q_SLOTS:
    // Taken as a message: a slot typed with QDBusVariant is not matched before that type is
    // registered, which in a fresh process it is not.
    void settingChanged(const QDBusMessage& message);

private:
    void take(const QVariant& portalValue);

    QDBusConnection bus_;
    ColorScheme scheme_ = ColorScheme::NoPreference;
};

} // namespace tavorin
