// The resident part of Tavorin without its interface: it owns the layout store, the engine,
// the permission monitor and the display profile manager, starts them in the fixed order and
// with the fixed delays of start-up, and saves every store when it ends.
#pragma once

#include "platform/Platform.h"

#include <QObject>

#include <functional>
#include <memory>

namespace tavorin {

class AppState;
class Clock;
class DisplayEvents;
class DisplayProfileManager;
class LayoutEngine;
class Notifier;
class PermissionsManager;
class Preferences;

class Daemon : public QObject {
    Q_OBJECT
public:
    struct Services {
        Platform platform;
        DisplayEvents* displayEvents = nullptr;
        Notifier* notifier = nullptr;
        Preferences* preferences = nullptr;
        const Clock* clock = nullptr;
    };

    // Steps the triggers attach to start-up and termination. Each may be left empty.
    struct Hooks {
        std::function<void()> registerHotkeys; // 0.5 s after start-up
        std::function<void()> startSchedules;  // 2 s after start-up
        std::function<void()> saveSchedules;   // at termination, after the other stores
    };

    explicit Daemon(Services services, QObject* parent = nullptr);
    ~Daemon() override;

    Hooks& hooks() { return hooks_; }

    // The start-up sequence; the delayed steps run on the event loop afterwards.
    void start();
    // Stores everything directly, as the process ends.
    void saveForTermination();

    AppState& appState() { return *appState_; }
    LayoutEngine& engine() { return *engine_; }
    PermissionsManager& permissions() { return *permissions_; }
    DisplayProfileManager& displays() { return *displays_; }

    static constexpr int hotkeysDelayMs = 500;
    static constexpr int displayDetectionDelayMs = 1000;
    static constexpr int schedulesDelayMs = 2000;

Q_SIGNALS:
    // The last delayed start-up step has run.
    void startupFinished();

private:
    // The desktop set-up's notice is told once, in the log and the popup, ever.
    void announceSetupOnce();
    Services services_;
    Hooks hooks_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<LayoutEngine> engine_;
    std::unique_ptr<PermissionsManager> permissions_;
    std::unique_ptr<DisplayProfileManager> displays_;
};

} // namespace tavorin
