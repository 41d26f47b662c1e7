// A resident Tavorin (the daemon's managers) on a simulated desktop with a laptop panel and a
// trusted session, its preferences in a temporary folder; serve() puts it on a private
// session-bus connection as the real one is, with any further objects the test adds.
#pragma once

#include "app/resident/Daemon.h"
#include "app/resident/DaemonService.h"
#include "model/LayoutJson.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDisplayEvents.h"
#include "platform/sim/SimNotifier.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <utility>
#include <vector>

namespace tavorin::test {

struct SimResident {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    SimDesktop desktop;
    SimDisplayEvents events;
    SimNotifier notifier;
    ManualClock clock{QDateTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc())};
    std::unique_ptr<Daemon> daemon;
    std::unique_ptr<DaemonService> service;
    QDBusConnection bus{QString()};
    std::vector<QString> servedPaths;

    explicit SimResident(const std::vector<Layout>& seeded = {}, bool trusted = true) {
        preferences =
            std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        if (!seeded.empty())
            preferences->setBytes(prefkeys::layouts, encodeLayouts(seeded).bytes);
        desktop.setScreens(
            {Screen{1u, QStringLiteral("Built-in Display"), QRectF(0, 0, 1512, 982), true}});
        desktop.setTrusted(trusted);
        daemon = std::make_unique<Daemon>(
            Daemon::Services{Platform{&desktop, &desktop, &desktop, &desktop, nullptr, &desktop},
                             &events, &notifier, preferences.get(), &clock});
    }

    ~SimResident() {
        if (!bus.isConnected())
            return;
        bus.unregisterService(daemonServiceName);
        for (const QString& path : servedPaths)
            bus.unregisterObject(path);
        QDBusConnection::disconnectFromBus(bus.name());
    }

    // Starts the daemon and serves it, and `extra` (path, object), under the daemon's name.
    bool serve(const std::vector<std::pair<QString, QObject*>>& extra = {}) {
        daemon->start();
        service = std::make_unique<DaemonService>(*daemon);
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                            QStringLiteral("resident-%1").arg(quintptr(this)));
        std::vector<std::pair<QString, QObject*>> objects{{daemonObjectPath, service.get()}};
        objects.insert(objects.end(), extra.begin(), extra.end());
        for (const auto& [path, object] : objects) {
            if (!bus.registerObject(path, object, QDBusConnection::ExportAllSlots))
                return false;
            servedPaths.push_back(path);
        }
        return bus.registerService(daemonServiceName);
    }
};

// Calls a served resident as a separate client would and waits for the reply on the event
// loop, as the resident serves the call from this very thread.
inline QDBusMessage callResident(const QString& path, const QString& interface,
                                 const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(daemonServiceName, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, 10000);
    QDBusPendingCallWatcher watcher(pending);
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    if (!pending.isFinished())
        finished.wait(10000);
    return pending.reply();
}

} // namespace tavorin::test
