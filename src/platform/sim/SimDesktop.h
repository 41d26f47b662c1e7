// An in-memory desktop for tests: windows, applications, screens and the trust flag, with
// failures and vanishing windows on demand and a record of every change made to it. It
// answers the window list and the per-application reads from one model, so both views of
// the desktop always agree unless a test says otherwise.
#pragma once

#include "platform/AppLauncher.h"
#include "platform/DesktopAccessSource.h"
#include "platform/ScreenSource.h"
#include "platform/TrustProbe.h"
#include "platform/WindowSystem.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tavorin {

// The attributes a single window read asks for, to make one of them fail.
enum class SimAttribute { Title, Position, Size, Minimized };

struct SimWindow {
    WindowId id = 0; // given by addWindow when left 0
    qint32 pid = 0;  // the owning application
    std::optional<QString> title{};
    QRectF frame{}; // outer frame, top-left space
    bool minimized = false;
    int desktop = 0; // virtual desktop; SimDesktop::allDesktops for a sticky window
    qint64 layer = 0;
    double alpha = 1.0;
    bool stubborn = false;    // ignores moves and resizes
    bool tiled = false;       // arranged by a tiling layout: ignores frames
    bool inWindowList = true; // false hides it from the global window list only
    std::map<SimAttribute, WindowFailure> failingReads{}; // attribute -> how its read fails
};

struct SimApplication {
    qint32 pid = 0; // given by addApplication when left 0
    std::optional<QString> bundleId{};
    std::optional<QString> name{};
    ApplicationRole role = ApplicationRole::Regular;
    WindowFailure windowsFailure = WindowFailure::None; // how reading its window list fails
};

// An application that is installed but not running; launching it starts it.
struct SimInstalledApp {
    QString bundleId{};
    QString location{}; // what findApplication answers
    QString name{};
    ApplicationRole role = ApplicationRole::Regular;
    std::vector<SimWindow> windows{}; // opened once it runs (their pid is filled in)
    int launchDelayMs = 0;            // the launch answers only after this long
    int windowsAfterPolls = 0;        // its windows show up after this many window-list reads
    int windowsAfterMs = 0;           // or, when set, this long after the launch
    std::optional<QString> launchError{};
};

// One change asked of the desktop, in the order it was asked.
struct SimEvent {
    enum Kind { SetFrame, SetMinimized, Raise, Activate, Unhide, Launch, SetDesktop };
    Kind kind;
    WindowId window = 0;
    qint32 pid = 0;
    QRectF frame;
    bool minimized = false;
    QString location;
    qint64 desktop = 0;

    // Short text for comparisons in tests, e.g. "frame 3 10,20 300x200", "activate 101".
    QString text() const;
};

class SimDesktop : public TrustProbe,
                   public WindowSystem,
                   public AppLauncher,
                   public ScreenSource,
                   public DesktopAccessSource {
    Q_OBJECT
public:
    static constexpr int allDesktops = -1;

    explicit SimDesktop(QObject* parent = nullptr);

    // --- building the desktop ---
    qint32 addApplication(SimApplication app);
    // New windows open in front of all others and last in their application's order.
    WindowId addWindow(SimWindow window);
    void removeWindow(WindowId window);
    void quitApplication(qint32 pid); // the application and all its windows go away
    void installApplication(SimInstalledApp app);

    SimWindow* window(WindowId id);
    SimApplication* simApplication(qint32 pid);
    std::optional<qint32> pidOf(const QString& bundleId) const;

    // Front-most first. Setting it replaces the whole order (unknown ids are dropped).
    const std::vector<WindowId>& stacking() const { return stacking_; }
    void setStacking(std::vector<WindowId> frontFirst);
    // The application's own window order (oldest first by default).
    void setApplicationWindowOrder(qint32 pid, std::vector<WindowId> order);

    void setCurrentDesktop(int desktop) { currentDesktop_ = desktop; }
    // Windows report their desktop, and may be moved between them, once the count is set.
    void setDesktopCount(qint64 count) { desktopCount_ = count; }
    void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
    // As KWin 6: a frame asked for a window on a desktop not shown is not applied.
    void setFramesWaitForShownDesktop(bool waits) { framesWait_ = waits; }
    // A frame is applied, and its request answered, only after this long, as a window
    // manager's answer comes after a round of events.
    void setFrameAnswerDelay(std::chrono::milliseconds delay) { frameAnswerDelay_ = delay; }
    // Reports windows opening and closing, as desktops with change events do; off by default,
    // so the engine polls as it must on desktops without them.
    void setReportsWindowChanges(bool reports) { reportsChanges_ = reports; }

    // --- failures on demand ---
    void setWindowListFails(bool fails) { windowListFails_ = fails; }
    // Lets a test change the raw entries (drop a field, add a stray entry) after they are built.
    void setWindowListEditor(std::function<void(std::vector<ListedWindow>&)> editor);
    // The window closes when it is read for the (afterReads + 1)-th time; that read fails.
    void vanishOnRead(WindowId window, int afterReads = 0);

    // --- trust and activation ---
    void setTrusted(bool trusted) { trusted_ = trusted; }
    int trustReads() const { return trustReads_; }
    void becomeActive() { Q_EMIT applicationBecameActive(); }
    // The report on the desktop the interface shows; without one, a plain simulated desktop.
    void setAccessReport(std::function<DesktopAccess(bool windowsReachable)> report) {
        accessReport_ = std::move(report);
    }
    DesktopAccess access(bool windowsReachable) const override;
    void takeAccessAction() override { ++accessActionsTaken_; }
    int accessActionsTaken() const { return accessActionsTaken_; }

    // --- what was done to the desktop ---
    const std::vector<SimEvent>& events() const { return events_; }
    QStringList eventTexts() const;
    void clearEvents() { events_.clear(); }
    int windowListReads() const { return windowListReads_; }

    // WindowSystem
    std::optional<std::vector<ListedWindow>> windowList() override;
    std::vector<RunningApplication> applications() override;
    std::optional<RunningApplication> application(qint32 pid) override;
    WindowRead<std::vector<WindowId>> applicationWindows(qint32 pid) override;
    WindowRead<QString> windowTitle(WindowId window) override;
    WindowRead<QPointF> windowPosition(WindowId window) override;
    WindowRead<QSizeF> windowSize(WindowId window) override;
    WindowRead<bool> windowMinimized(WindowId window) override;
    QCoro::Task<> setWindowFrame(WindowId window, QRectF frame) override;
    void setWindowMinimized(WindowId window, bool minimized) override;
    void raiseWindow(WindowId window) override;
    void activateApplication(qint32 pid) override;
    void unhideApplication(qint32 pid) override;
    WindowRead<qint64> windowDesktop(WindowId window) override;
    std::optional<qint64> desktopCount() override { return desktopCount_; }
    std::optional<qint64> currentDesktop() override { return currentDesktop_; }
    void setWindowDesktop(WindowId window, qint64 desktop) override;
    bool windowTiled(WindowId window) override;
    bool framesWaitForShownDesktop() override { return framesWait_; }
    WindowChanges* windowChanges() override { return reportsChanges_ ? &changes_ : nullptr; }

    // AppLauncher
    std::optional<QString> findApplication(const QString& bundleId) override;
    QCoro::Task<std::optional<QString>> launch(const QString& location) override;

    // ScreenSource
    std::vector<Screen> screens() override { return screens_; }

    // TrustProbe
    bool canManageWindows() const override;

private:
    struct RunningApp {
        SimApplication app;
        std::vector<WindowId> windows; // the application's own order
        std::vector<SimWindow> pendingWindows;
        int pollsUntilWindows = 0;
    };

    // Looks a window up for a read; a vanishing window closes here. Sets `failure` on failure.
    SimWindow* windowForRead(WindowId id, SimAttribute attribute, WindowFailure& failure);
    bool isOnscreen(const SimWindow& w) const;
    void bringToFront(WindowId id);

    std::vector<RunningApp> apps_; // in launch order, as runningApplications reports them
    std::map<WindowId, SimWindow> windows_;
    std::vector<WindowId> stacking_;
    std::vector<SimInstalledApp> installed_;
    std::vector<Screen> screens_;
    std::map<WindowId, int> vanishing_; // window -> reads left before it closes
    std::function<void(std::vector<ListedWindow>&)> windowListEditor_;
    std::vector<SimEvent> events_;
    WindowId nextWindowId_ = 1;
    qint32 nextPid_ = 1000;
    int currentDesktop_ = 0;
    std::optional<qint64> desktopCount_;
    bool windowListFails_ = false;
    int windowListReads_ = 0;
    bool reportsChanges_ = false;
    bool framesWait_ = false;
    std::chrono::milliseconds frameAnswerDelay_{0};
    WindowChanges changes_;
    std::atomic<bool> trusted_{true};
    std::function<DesktopAccess(bool)> accessReport_;
    int accessActionsTaken_ = 0;
    mutable std::atomic<int> trustReads_{0};
};

} // namespace tavorin
