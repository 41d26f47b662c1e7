// The window engine: captures the live windows into a layout and puts a layout's windows
// back. Capture, matching and application live in their own source files.
#pragma once

#include "model/Layout.h"
#include "platform/Platform.h"
#include "platform/ScreenSource.h"
#include "platform/WindowSystem.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace tavorin {

class AppState;
class Clock;
class LayoutRunQueue;

// What one run of applyLayout did with the saved windows it acted on.
struct ApplySummary {
    int placed = 0;               // written to their saved frame and state
    int alreadyCorrect = 0;       // left alone: already where and as they were saved
    int notFound = 0;             // no live window to put there, even after the retry
    int notPlaced = 0;            // written to, but not read back where it was asked to be
    int leftToTiling = 0;         // arranged by a tiling layout: only their desktop restored
    QStringList notPlacedReasons; // one per window not placed: which window, and why
};

// What undoing the last run did; `summary` counts put back as placed and closed windows as
// not found. `refusal` is set, and nothing was done, when there was nothing to undo or a run
// was in progress.
struct UndoResult {
    std::optional<QString> refusal;
    QString layoutName; // the layout whose run was undone
    ApplySummary summary;
};

class LayoutEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isApplyingLayout READ isApplyingLayout NOTIFY isApplyingLayoutChanged)
    Q_PROPERTY(
        QString applyingLayoutName READ applyingLayoutNameText NOTIFY applyingLayoutNameChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)

public:
    static constexpr double positionTolerance = 5.0;

    // `store` may be null where no layout store exists (the end of a run then records nothing).
    LayoutEngine(Platform platform, AppState* store, const Clock& clock, QObject* parent = nullptr);

    // Capture (LayoutCapture.cpp).
    std::optional<Layout> captureCurrentLayout(const QString& name, const QString& icon);
    quint32 displayIdForFrame(const QRectF& frame);
    // The same among screens read earlier, for many windows without a read each.
    static quint32 displayIdForFrame(const QRectF& frame, const std::vector<Screen>& screens);
    std::vector<Screen> currentScreens();
    QRectF readWindowFrame(WindowId window);
    MonitorConfiguration currentMonitorConfiguration();

    // Matching (WindowMatching.cpp): saved window id -> live window.
    enum class MatchLog { Logged, Quiet };
    std::map<QUuid, WindowId> matchWindows(const std::vector<WindowInfo>& saved,
                                           const std::vector<WindowId>& live,
                                           MatchLog log = MatchLog::Logged);

    // Application (LayoutApplication.cpp). Runs go one after another in the order asked for;
    // a layout already queued or running is not queued again (the call waits for that run).
    // `summary`, when given, must outlive the call.
    QCoro::Task<> applyLayout(Layout layout, bool launchApps, ApplySummary* summary = nullptr);
    QCoro::Task<> positionWindow(WindowInfo saved, WindowId window);
    QCoro::Task<> launchApp(QString bundleId);
    QCoro::Task<bool> waitForAppWindow(QString bundleId, QString appName, double timeoutSeconds);

    // Undo (LayoutUndo.cpp). Each run keeps, in memory, every window it acted on as it was just
    // before (frame, display, desktop, minimised); undo puts them back through the same
    // placement as a run. Only the last run is kept; applications it launched stay open.
    bool canUndo() const { return !lastRun_.windows.empty(); }
    QString undoLayoutName() const { return lastRun_.layoutName; }
    QCoro::Task<UndoResult> undoLastRun();

    // Whether applications that are not running may be launched: the settings page's switch.
    // Every trigger's run asks it; by default launching is allowed.
    void setLaunchSetting(std::function<bool()> launchAllowed) {
        launchAllowed_ = std::move(launchAllowed);
    }

    // True while any run is running or queued.
    bool isApplyingLayout() const { return isApplyingLayout_; }
    const std::optional<QString>& applyingLayoutName() const { return applyingLayoutName_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    QString applyingLayoutNameText() const { return applyingLayoutName_.value_or(QString()); }
    QString lastErrorText() const { return lastError_.value_or(QString()); }

    // Every fixed wait of a run lasts its nominal duration times `scale` (1 in production;
    // tests shorten the waits). Log lines keep the nominal figures.
    void setWaitScale(double scale) { waitScale_ = scale; }
    // Nominal seconds of all fixed waits made so far, for benchmarks.
    double fixedWaitSeconds() const { return fixedWaitSeconds_; }

Q_SIGNALS:
    void isApplyingLayoutChanged();
    void applyingLayoutNameChanged();
    void lastErrorChanged();
    void canUndoChanged();
    // A run has ended, whatever it achieved; the same after an undo.
    void runFinished(QUuid layoutId, QString layoutName, tavorin::ApplySummary summary);
    void undoFinished(QString layoutName, tavorin::ApplySummary summary);

private:
    enum class Placement { Placed, AlreadyCorrect, NotPlaced, LeftToTiling };
    // One run, from start to end; applyLayout queues these.
    QCoro::Task<> runLayout(Layout layout, bool launchApps, ApplySummary* summary);
    std::function<QCoro::Task<>(ApplySummary*)> makeRun(const Layout& layout, bool launchApps);
    // Puts the window on its saved desktop (a desktop that no longer exists is logged).
    void moveToSavedDesktop(const WindowInfo& saved, WindowId window);
    // Clears what a run noted of its desktop moves, at its start and end.
    void forgetDesktopMoves();
    // Whether the window goes to its saved desktop after its frame: a hidden desktop where
    // frames wait for their desktop to be shown.
    bool desktopAfterFrame(const WindowInfo& saved);
    // Brings a window on a hidden desktop to the shown one for its frame, where frames wait for
    // their desktop to be shown; it goes on to its saved desktop after the frame.
    QCoro::Task<> showForFrame(const WindowInfo& saved, WindowId window);
    // Puts the paired windows on their saved desktops before any is placed, in ascending order
    // of desktop, and notes those the desktop did not keep there.
    QCoro::Task<> moveToSavedDesktops(std::vector<std::pair<WindowInfo, WindowId>> pairs);
    // One saved window of a group being placed, and what became of it.
    struct GroupPlacement {
        WindowInfo saved;
        WindowId window = 0;
        std::optional<Placement> placement; // known before any move (tiled, already correct)
                                            // or once read back
        bool writable = false;              // its saved frame can be asked of a window
        std::optional<QRectF> landed;       // where it was read back, when it could be
        QString notPlacedReason;
    };
    // Places windows of one application in order. Each is prepared in turn (desktop, state,
    // log lines, restore), the frames of all that need moving are sent together and their
    // answers awaited once, then each is read back and raised or minimised in turn.
    QCoro::Task<std::vector<GroupPlacement>>
    placeWindows(std::vector<std::pair<WindowInfo, WindowId>> group);
    // placeWindows in two halves: everything up to the moves, then the moves sent, their
    // answers awaited and each window read back and finished. The second half sends at once
    // and suspends only to await the answers.
    QCoro::Task<std::vector<GroupPlacement>>
    prepareGroup(std::vector<std::pair<WindowInfo, WindowId>> group);
    QCoro::Task<std::vector<GroupPlacement>> finishGroup(std::vector<GroupPlacement> entries);
    // Everything before the move; sets `placement` when the window is not to be moved.
    QCoro::Task<> prepareWindow(GroupPlacement* entry);
    // Everything after the move, with the frame read back in `entry->landed`.
    Placement finishWindow(GroupPlacement& entry);
    // launchApp's work: whether the launcher started the application.
    QCoro::Task<bool> startApp(QString bundleId);
    QCoro::Task<> wait(double seconds);
    // A poll's wait, ended early when the desktop reports a window change.
    QCoro::Task<> waitForWindowChange(double seconds);
    std::optional<RunningApplication> firstRunningApplication(const QString& bundleId);

    // A window as a run found it, before it acted on it.
    struct WindowBefore {
        WindowId window = 0;
        WindowInfo state; // zIndex: its place in the stacking, front-most 0
    };
    struct RunBefore {
        QString layoutName;
        std::vector<WindowBefore> windows;
    };
    // Starts keeping windows for a new run, with the stacking as it is now.
    void beginKeepingWindows(const QString& layoutName);
    // Keeps the window's state unless this run already kept it.
    void keepWindowBefore(const WindowInfo& saved, WindowId window);
    // The run's kept windows become the ones undo puts back.
    void endKeepingWindows();
    QCoro::Task<> runUndo(RunBefore before, ApplySummary* summary);
    static void countPlacement(const GroupPlacement& placed, ApplySummary& counts);

    void setApplyingLayout(bool applying);
    void setApplyingLayoutName(std::optional<QString> name);
    void setLastError(std::optional<QString> error);

    Platform platform_;
    AppState* store_;
    const Clock& clock_;
    LayoutRunQueue* runs_;
    bool isApplyingLayout_ = false;
    std::optional<QString> applyingLayoutName_;
    std::optional<QString> lastError_;
    double waitScale_ = 1.0;
    double fixedWaitSeconds_ = 0;
    std::function<bool()> launchAllowed_;
    // Of the run going on: the windows already put on their desktops, and why those the
    // desktop did not keep there are elsewhere.
    std::set<WindowId> desktopsDone_;
    std::map<WindowId, QString> desktopsNotKept_;
    // Brought to the shown desktop for a frame: they go back whatever their desktop reads.
    std::set<WindowId> shownForFrame_;
    std::optional<RunBefore> keeping_; // the run in progress
    std::map<WindowId, qint64> stackingBefore_;
    std::map<WindowId, ListedWindow> listedBefore_; // one read of every window at the start
    std::vector<Screen> screensBefore_;             // and of the screens
    RunBefore lastRun_;
    const QUuid undoRunId_ = QUuid::createUuid(); // undo's place in the run queue
};

} // namespace tavorin
