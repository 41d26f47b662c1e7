// The simulated desktop the engine tests stand on: both views of the desktop agree, and
// failures, launches and changes behave as the tests that use them expect.
#include "platform/sim/SimDesktop.h"

#include <QCoroTask>
#include <QTest>

using namespace tavorin;

namespace {

// Blocks on the task by running the event loop and returns its value.
template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace

class SimDesktopTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // addWindow returns ids in creation order, while windowList reports windows newest first.
    void windowListFollowsStackingAndVisibility() {
        SimDesktop sim;
        const qint32 pid = sim.addApplication({.bundleId = "org.example.A", .name = "A"});
        const WindowId back =
            sim.addWindow({.pid = pid, .title = "back", .frame = {0, 0, 300, 200}});
        const WindowId min =
            sim.addWindow({.pid = pid, .frame = {5, 5, 300, 200}, .minimized = true});
        // A window on desktop 1 is listed but not visible, while allDesktops keeps the next one
        // visible.
        const WindowId away = sim.addWindow({.pid = pid, .frame = {9, 9, 300, 200}, .desktop = 1});
        const WindowId sticky = sim.addWindow(
            {.pid = pid, .frame = {1, 1, 300, 200}, .desktop = SimDesktop::allDesktops});

        const auto list = sim.windowList();
        QVERIFY(list);
        QCOMPARE(list->size(), 4u);
        // Newest in front.
        QCOMPARE(list->at(0).id, qint64(sticky));
        QCOMPARE(list->at(3).id, qint64(back));
        QCOMPARE(list->at(0).visible, true);
        QCOMPARE(list->at(1).visible, false); // other desktop
        QCOMPARE(list->at(2).visible, false); // minimised
        QCOMPARE(list->at(3).visible, true);
        QCOMPARE(list->at(3).applicationName, QString("A"));
        QCOMPARE(list->at(3).title, QString("back"));
        // A window added without a title has no title in the list, and windowTitle reports NotSet
        // rather than an empty string.
        QVERIFY(!list->at(2).title);

        // The per-application view lists windows in creation order, hidden ones included.
        const auto ax = sim.applicationWindows(pid);
        QVERIFY(ax.ok());
        QCOMPARE(*ax.value, (std::vector<WindowId>{back, min, away, sticky}));
        QCOMPARE(sim.windowTitle(min).failure, WindowFailure::NotSet);

        // Makes the next windowList call fail and return nothing.
        sim.setWindowListFails(true);
        QVERIFY(!sim.windowList());
    }

    void failuresAndVanishingWindows() {
        SimDesktop sim;
        const qint32 pid = sim.addApplication({.bundleId = "a", .name = "A"});
        // failingReads makes only the named attribute fail, so the position still reads.
        const WindowId w =
            sim.addWindow({.pid = pid,
                           .title = "t",
                           .frame = {0, 0, 300, 200},
                           .failingReads = {{SimAttribute::Size, WindowFailure::Unreadable}}});
        QCOMPARE(sim.windowSize(w).failure, WindowFailure::Unreadable);
        QVERIFY(sim.windowPosition(w).ok());

        // The window answers one more read and then vanishes: the first title read succeeds, the
        // second fails, and after that it is gone from both views.
        sim.vanishOnRead(w, 1);
        QVERIFY(sim.windowTitle(w).ok());
        QCOMPARE(sim.windowTitle(w).failure, WindowFailure::Unreadable);
        QVERIFY(sim.applicationWindows(pid).value->empty());
        QVERIFY(sim.windowList()->empty());

        // A failure set on the application fails its window list, and an unknown pid fails with
        // Unreadable too.
        sim.simApplication(pid)->windowsFailure = WindowFailure::Unreadable;
        QVERIFY(!sim.applicationWindows(pid).ok());
        QCOMPARE(sim.applicationWindows(4242).failure, WindowFailure::Unreadable);
    }

    void writesAreRecordedAndApplied() {
        SimDesktop sim;
        const qint32 a = sim.addApplication({.bundleId = "a", .name = "A"});
        const qint32 b = sim.addApplication({.bundleId = "b", .name = "B"});
        // Window ids count from 1 in creation order: a1 1, a2 2, b1 3, stubborn 4, as the event
        // texts below show.
        const WindowId a1 = sim.addWindow({.pid = a, .frame = {0, 0, 300, 200}});
        const WindowId a2 = sim.addWindow({.pid = a, .frame = {0, 0, 300, 200}});
        const WindowId b1 = sim.addWindow({.pid = b, .frame = {0, 0, 300, 200}});
        const WindowId stubborn =
            sim.addWindow({.pid = b, .frame = {0, 0, 300, 200}, .stubborn = true});

        run(sim.setWindowFrame(a1, {10, 20, 400, 300}));
        // A stubborn window keeps its frame, yet the request is still recorded as an event.
        run(sim.setWindowFrame(stubborn, {10, 20, 400, 300}));
        QCOMPARE(sim.window(a1)->frame, QRectF(10, 20, 400, 300));
        QCOMPARE(sim.window(stubborn)->frame, QRectF(0, 0, 300, 200));

        // Activating an application brings all its windows forward, keeping their order among
        // themselves.
        sim.activateApplication(a); // a2 stays in front of a1
        QCOMPARE(sim.stacking(), (std::vector<WindowId>{a2, a1, stubborn, b1}));
        sim.raiseWindow(b1);
        QCOMPARE(sim.stacking().front(), b1);
        sim.setWindowMinimized(a2, true);
        sim.unhideApplication(b);
        // Every write is recorded as text in call order, with ids and pids in decimal.
        QCOMPARE(sim.eventTexts(), QStringList({"frame 1 10,20 400x300", "frame 4 10,20 400x300",
                                                QString("activate %1").arg(a), "raise 3",
                                                "minimize 2 true", QString("unhide %1").arg(b)}));
    }

    void launchedApplicationShowsItsWindowAfterPolls() {
        SimDesktop sim;
        // windowsAfterPolls of 2 makes the first two window polls after launch come back empty and
        // the third show the window.
        sim.installApplication({.bundleId = "org.example.Late",
                                .location = "/apps/late.desktop",
                                .name = "Late",
                                .windows = {{.title = "first", .frame = {0, 0, 300, 200}}},
                                .windowsAfterPolls = 2});
        // A launch error is returned as the launch result, and no process is started.
        sim.installApplication({.bundleId = "broken",
                                .location = "/apps/broken.desktop",
                                .launchError = "no such file"});
        QCOMPARE(sim.findApplication("org.example.Late"), QString("/apps/late.desktop"));
        QVERIFY(!sim.findApplication("missing"));

        QCOMPARE(run(sim.launch("/apps/broken.desktop")), std::optional<QString>("no such file"));
        QVERIFY(!sim.pidOf("broken"));

        QCOMPARE(run(sim.launch("/apps/late.desktop")), std::nullopt);
        const auto pid = sim.pidOf("org.example.Late");
        QVERIFY(pid);
        // These two empty polls are counted; removing one would make the window appear at the next
        // call.
        QVERIFY(sim.applicationWindows(*pid).value->empty());
        QVERIFY(sim.applicationWindows(*pid).value->empty());
        const auto windows = sim.applicationWindows(*pid);
        QCOMPARE(windows.value->size(), 1u);
        QCOMPARE(sim.windowTitle(windows.value->front()).value, QString("first"));
    }

    void trustFlagAndActivation() {
        SimDesktop sim;
        int activations = 0;
        // The simulator is also a TrustProbe, and becomeActive emits applicationBecameActive.
        connect(&sim, &TrustProbe::applicationBecameActive, this, [&] { ++activations; });
        sim.setTrusted(false);
        QVERIFY(!sim.canManageWindows());
        sim.setTrusted(true);
        QVERIFY(sim.canManageWindows());
        // Each canManageWindows call counts as one trust read.
        QCOMPARE(sim.trustReads(), 2);
        sim.becomeActive();
        QCOMPARE(activations, 1);
    }
};

QTEST_GUILESS_MAIN(SimDesktopTest)
#include "SimDesktopTest.moc"
