// Saving and restoring layouts on a real desktop (Xvfb + openbox) with real client windows:
// every window back on its exact outer frame, in its saved state and stacking, and an
// application that was closed launched again from its desktop entry.
#include "platform/X11Fixture.h"

#include "engine/LayoutEngine.h"
#include "platform/xdg/DesktopAppLauncher.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb_icccm.h>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// The applications of these tests: one desktop entry each, told apart by WM_CLASS.
struct TestApp {
    QString id;
    QString name;
    QString wmClass;
};
const TestApp appAlpha{"org.example.Alpha", "Alpha", "Alpha"};
const TestApp appBeta{"org.example.Beta", "Beta", "Beta"};
const TestApp appGamma{"org.example.Gamma", "Gamma", "Gamma"};
// Takes two seconds to show its window, like a large application starting.
const TestApp appSlow{"org.example.Slow", "Slow", "Slow"};

// Builds a client window spec whose WM_CLASS instance is the lowercased class, e.g. Alpha gives
// instance "alpha" and class "Alpha". initTestCase serialises the same spec into each launcher
// script.
ClientWindowSpec spec(const TestApp& app, const QString& title, QRect geometry,
                      bool minimized = false) {
    ClientWindowSpec s;
    s.title = title;
    s.geometry = geometry;
    s.minimized = minimized;
    s.instance = app.wmClass.toLower();
    s.className = app.wmClass;
    return s;
}

// Reads the first value of WM_STATE. A window with no such property counts as not iconic, so a
// withdrawn or unmanaged window is never reported as minimised.
bool isIconic(XHarness& harness, xcb_window_t window) {
    const auto state =
        harness.cardinalsProperty(window, "WM_STATE", harness.internAtom("WM_STATE"));
    return !state.empty() && state.front() == XCB_ICCCM_WM_STATE_ICONIC;
}

// Interns `state` and looks for that atom among the window's _NET_WM_STATE atoms; an empty or
// missing list gives false.
bool hasNetState(XHarness& harness, xcb_window_t window, const char* state) {
    const auto states = harness.cardinalsProperty(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), harness.internAtom(state)) != states.end();
}

// Asks for the client window's own geometry, not its frame, so the manager's decorations play no
// part. A failed request, for instance on a window that is gone, gives an invalid QSize; the reply
// is released with free as XCB requires.
QSize clientSize(XHarness& harness, xcb_window_t window) {
    xcb_connection_t* c = harness.connection();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
    free(geometry);
    return size;
}

// What the test remembers of a window it opened, to check it after a restore.
struct Expected {
    // The client window id, as the X server knows it.
    xcb_window_t window;
    // Outer frame in root coordinates, as read by Session::frame before the desktop was changed.
    QRect frame;
    // Whether WM_STATE must read iconic after the restore.
    bool minimized;
};

} // namespace

// Each test builds its own Session, so every test runs on a fresh desktop; initTestCase writes the
// desktop entries once for the whole process.
class LayoutRestoreX11Test : public QObject {
    Q_OBJECT

    QTemporaryDir data_; // XDG data folder with the applications' desktop entries

    // A desktop with Tavorin's engine over it.
    struct Session {
        X11Desktop desktop;
        // Handed to the engine in Session::start, so relaunches in these tests go through the
        // entries written in initTestCase.
        DesktopAppLauncher launcher;
        // Starts at the current time and is never advanced by these tests.
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        std::unique_ptr<LayoutEngine> engine;
        // One test client per application id, so all windows of one application share one process
        // and killing it removes them all.
        std::map<QString, TestClient*> clients;

        // The desktop must be up before DISPLAY can be read from it. DISPLAY must be set before
        // the engine exists, so that anything it launches opens its windows here. The platform is
        // a copy with only the launcher replaced.
        bool start() {
            if (!desktop.start())
                return false;
            // Launched applications join this desktop.
            qputenv("DISPLAY", desktop.harness.display().toUtf8());
            Platform platform = desktop.platform->platform();
            platform.launcher = &launcher;
            engine = std::make_unique<LayoutEngine>(platform, nullptr, clock);
            return true;
        }
        // The first window of an application creates its client; later ones reuse it, e.g. "Alpha
        // one" and "Alpha two" share a process.
        std::optional<xcb_window_t> open(const TestApp& app, const ClientWindowSpec& s) {
            if (!clients.count(app.id))
                clients[app.id] = &desktop.client();
            return desktop.open(*clients[app.id], s);
        }
        // The cache is cleared first because the test changed windows behind the engine's back.
        // The name "Saved" is the one the log checks of later tests look for.
        std::optional<Layout> capture() {
            desktop.windows().invalidate();
            return engine->captureCurrentLayout("Saved", "star");
        }
        // Runs the layout through the engine with true as its second argument and blocks until the
        // run ends.
        void apply(const Layout& layout) {
            desktop.windows().invalidate(); // the test changed the desktop without yielding
            QCoro::waitFor(engine->applyLayout(layout, true));
            // Cleared again so checks made right after the run read the desktop as the run left
            // it.
            desktop.windows().invalidate();
        }
        std::optional<QRect> frame(xcb_window_t window) {
            // The outer frame in root coordinates, or nothing when the harness cannot read it.
            return desktop.harness.rootFrame(window);
        }
        // The client window whose title is `title`, if one exists.
        std::optional<xcb_window_t> windowTitled(const QString& title) {
            desktop.windows().invalidate();
            // The first window listed with that title wins; an unreadable list counts as empty.
            for (const ListedWindow& entry :
                 desktop.windows().windowList().value_or(std::vector<ListedWindow>{})) {
                if (entry.title == title)
                    return xcb_window_t(*entry.id);
            }
            return std::nullopt;
        }
        // Minimised, and the window manager's animation of it is over.
        bool minimizeFinished(xcb_window_t window) {
            // Needs both: WM_STATE iconic, and the frame no longer mapped. Iconic alone would be
            // true while openbox is still animating.
            return isIconic(desktop.harness, window) && !desktop.frameMapped(window);
        }
        // The front-most ordinary visible window's title.
        std::optional<QString> frontTitle() {
            desktop.windows().invalidate();
            for (const ListedWindow& entry :
                 desktop.windows().windowList().value_or(std::vector<ListedWindow>{})) {
                // Skips windows of other layers and hidden ones. The first that passes is taken as
                // the front, which relies on the list running front to back.
                if (entry.layer == 0 && entry.visible.value_or(false))
                    return entry.title;
            }
            return std::nullopt;
        }
    };

    // Checks every remembered window against its frame and state, waiting for the window
    // manager to finish what it was asked.
    static void verifyRestored(Session& s, const std::vector<Expected>& expected) {
        // Each window gets its own wait, so a slow window does not cut short the checks of the
        // ones after it.
        for (const Expected& e : expected) {
            // Both the iconic state and the frame must match at once before the window counts as
            // settled.
            const bool settled = waitUntil([&] {
                // A minimised window keeps the frame written before minimising.
                return isIconic(s.desktop.harness, e.window) == e.minimized &&
                       s.frame(e.window) == e.frame;
            });
            // On failure the message gives the window id in hex, the frame read now and the frame
            // wanted.
            QVERIFY2(settled, qPrintable(QStringLiteral("window 0x%1: frame %2,%3 %4x%5, wanted "
                                                        "%6,%7 %8x%9, minimised %10")
                                             .arg(e.window, 0, 16)
                                             .arg(s.frame(e.window)->x())
                                             .arg(s.frame(e.window)->y())
                                             .arg(s.frame(e.window)->width())
                                             .arg(s.frame(e.window)->height())
                                             .arg(e.frame.x())
                                             .arg(e.frame.y())
                                             .arg(e.frame.width())
                                             .arg(e.frame.height())
                                             .arg(e.minimized)));
        }
    }

private Q_SLOTS:
    // Writes, for every test application, a launcher script and a desktop entry under a temporary
    // XDG data folder.
    void initTestCase() {
        QVERIFY(data_.isValid());
        QDir().mkpath(data_.filePath("applications"));
        // Each entry starts the test client with the window its application opens at start.
        for (const TestApp& app : {appAlpha, appBeta, appGamma, appSlow}) {
            // For Alpha, the script runs the test client with a window titled "Alpha started" at
            // 40,60 300x200.
            const QString script = data_.filePath(app.name + ".sh");
            const QByteArray window =
                QJsonDocument(spec(app, app.name + " started", QRect(40, 60, 300, 200)).toJson())
                    .toJson(QJsonDocument::Compact);
            QFile launcher(script);
            QVERIFY(launcher.open(QIODevice::WriteOnly));
            // Only Slow's script sleeps two seconds before exec, which gives
            // theLayoutAskedForLastWins a run that waits on a launch. The JSON is placed in single
            // quotes so the shell passes it whole.
            launcher.write("#!/bin/sh\n" + QByteArray(app.id == appSlow.id ? "sleep 2\n" : "") +
                           "exec '" + testClientPath().toUtf8() + "' --window '" + window + "'\n");
            launcher.close();
            // Exec points straight at the script, so it must be executable by its owner.
            launcher.setPermissions(launcher.permissions() | QFileDevice::ExeOwner);
            QFile entry(data_.filePath("applications/" + app.id + ".desktop"));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            // StartupWMClass carries the same class the client window sets, which links a launched
            // window to its entry.
            entry.write("[Desktop Entry]\nType=Application\nName=" + app.name.toUtf8() +
                        "\nStartupNotify=true\nStartupWMClass=" + app.wmClass.toUtf8() +
                        "\nExec=" + script.toUtf8() + "\n");
        }
        // GIO reads the application folders once per process.
        qputenv("XDG_DATA_DIRS", data_.path().toUtf8());
        // Points the user data folder at a path that is never created, so desktop entries of the
        // machine's user cannot be found.
        qputenv("XDG_DATA_HOME", data_.filePath("no-user-data").toUtf8());
    }

    // The full cycle: capture five windows, scramble position, size, minimised state, stacking and
    // running applications, then apply and expect every difference undone.
    void scrambledDesktopIsRestoredExactly() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        X11WindowSystem& windows = s.desktop.windows();
        const auto a1 = s.open(appAlpha, spec(appAlpha, "Alpha one", QRect(60, 80, 500, 350)));
        const auto a2 = s.open(appAlpha, spec(appAlpha, "Alpha two", QRect(620, 90, 420, 300)));
        // Both Beta windows have the same title, so the restore cannot tell them apart by title.
        const auto b1 = s.open(appBeta, spec(appBeta, "Beta", QRect(100, 500, 450, 280)));
        const auto b2 = s.open(appBeta, spec(appBeta, "Beta", QRect(700, 480, 450, 280)));
        const auto g = s.open(appGamma, spec(appGamma, "Gamma", QRect(1200, 200, 520, 400)));
        QVERIFY(a1 && a2 && b1 && b2 && g);
        // Read before minimising, because openbox's animation moves the frame while it runs.
        const QRect a2Shown = *s.frame(*a2);
        windows.setWindowMinimized(*a2, true);
        // Openbox animates minimising; the frame is back in place when the animation ends.
        QVERIFY(waitUntil([&] { return s.minimizeFinished(*a2) && s.frame(*a2) == a2Shown; }));
        // Makes "Alpha one" the front window, so the saved stacking has a front the restore must
        // bring back.
        windows.raiseWindow(*a1);
        QVERIFY(waitUntil([&] { return s.frontTitle() == "Alpha one"; }));

        std::vector<Expected> expected;
        // Gamma is left out here: its process is killed and a new window replaces it, so only its
        // frame is kept for the later check.
        for (xcb_window_t w : {*a1, *a2, *b1, *b2})
            expected.push_back({w, *s.frame(w), w == *a2});
        const QRect gammaFrame = *s.frame(*g);
        const std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        // Five windows: two of Alpha, two of Beta and one of Gamma.
        QCOMPARE(layout->windows.size(), std::size_t{5});

        // Scramble: move and resize, swap the two equally titled windows, restore the
        // minimised one, minimise another, restack, and quit one application entirely.
        QCoro::waitFor(windows.setWindowFrame(*a1, QRectF(300, 300, 640, 420)));
        // expected[2] holds b1's saved frame and expected[3] holds b2's, so these two lines swap
        // the equally titled Beta windows.
        QCoro::waitFor(windows.setWindowFrame(*b1, QRectF(expected[3].frame)));
        QCoro::waitFor(windows.setWindowFrame(*b2, QRectF(expected[2].frame)));
        windows.setWindowMinimized(*a2, false);
        windows.setWindowMinimized(*b1, true);
        // Waits until a2 is shown again and b1 has finished minimising at b2's old place.
        QVERIFY(waitUntil([&] {
            return !isIconic(s.desktop.harness, *a2) && s.minimizeFinished(*b1) &&
                   s.frame(*b1) == expected[3].frame;
        }));
        windows.raiseWindow(*b2);
        QVERIFY(waitUntil([&] { return s.frontTitle() == "Beta"; }));
        // Kills the whole Gamma process, so the restore must launch Gamma again from its desktop
        // entry.
        s.clients[appGamma.id]->kill();
        QVERIFY(s.desktop.harness.waitForGone(*g));

        // Starts collecting log lines just before the run, so the checks below see only what the
        // apply wrote.
        LogCapture log;
        s.apply(*layout);

        QVERIFY(log.contains("LayoutEngine: App 'Gamma' is NOT running - will launch"));
        QVERIFY(log.contains("LayoutEngine: Successfully launched org.example.Gamma"));
        QVERIFY(log.containsPrefix("LayoutEngine: Gamma has 1 window(s) after "));
        verifyRestored(s, expected);
        // The relaunched window carries the title the desktop entry's script gives it, not the
        // saved "Gamma", so it is found under "Gamma started".
        const auto relaunched = s.windowTitled("Gamma started");
        QVERIFY(relaunched);
        QVERIFY(waitUntil([&] { return s.frame(*relaunched) == gammaFrame; }));
        // The stacking is back too: "Alpha one" is in front again, where b2 was raised over it.
        QVERIFY(waitUntil([&] { return s.frontTitle() == "Alpha one"; }));
    }

    // Applying a layout to the desktop it was just captured from: no window should be asked to
    // move.
    void applyingRightAfterCaptureMovesNothing() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        const auto a1 = s.open(appAlpha, spec(appAlpha, "One", QRect(50, 50, 400, 300)));
        const auto a2 = s.open(appAlpha, spec(appAlpha, "Two", QRect(500, 50, 400, 300)));
        const auto b1 = s.open(appBeta, spec(appBeta, "Three", QRect(50, 450, 400, 300)));
        QVERIFY(a1 && a2 && b1);
        // One of the three windows is minimised, so the run meets both an already-correct window
        // and an already-minimised one.
        s.desktop.windows().setWindowMinimized(*b1, true);
        QVERIFY(waitUntil([&] { return isIconic(s.desktop.harness, *b1); }));
        const std::optional<Layout> layout = s.capture();
        QVERIFY(layout);

        LogCapture log;
        s.apply(*layout);
        // An empty filter result means no window was reported as needing repositioning.
        QCOMPARE(log.lines().filter("needs repositioning"), QStringList{});
        // The two shown windows log "Already correct" and the minimised one logs that it is
        // skipped: two plus one covers all three.
        QCOMPARE(log.lines().filter("] Already correct at (").size(), 2);
        QCOMPARE(log.lines().filter("] Already minimized - skipping").size(), 1);
    }

    // One of two windows of an application left out: it stays where it was moved, its sibling
    // goes back; with both left out the run says there is nothing to place.
    void excludedWindowStaysWhereItIs() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        X11WindowSystem& windows = s.desktop.windows();
        const auto one = s.open(appAlpha, spec(appAlpha, "Alpha one", QRect(60, 80, 500, 350)));
        const auto two = s.open(appAlpha, spec(appAlpha, "Alpha two", QRect(620, 90, 420, 300)));
        QVERIFY(one && two);
        // Read before any move; only "Alpha one" is expected back at this frame.
        const QRect oneSaved = *s.frame(*one);
        std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        QCOMPARE(layout->windows.size(), std::size_t{2});
        const auto savedTwo =
            std::find_if(layout->windows.begin(), layout->windows.end(), [](const WindowInfo& w) {
                return w.windowTitle == QStringLiteral("Alpha two");
            });
        QVERIFY(savedTwo != layout->windows.end());
        // Windows are excluded by their saved UUID, not by their title or X id.
        layout->excludedWindowIds = QSet<QUuid>{savedTwo->id};

        QCoro::waitFor(windows.setWindowFrame(*one, QRectF(300, 300, 640, 420)));
        QCoro::waitFor(windows.setWindowFrame(*two, QRectF(100, 400, 380, 260)));
        // The frame is read only once the manager has moved "Alpha two" off its saved spot, so
        // twoMoved is where it really settled.
        QVERIFY(waitUntil([&] { return s.frame(*two)->topLeft() != QPoint(620, 90); }));
        const QRect twoMoved = *s.frame(*two);

        LogCapture log;
        s.apply(*layout);
        // The run still counts both saved windows and one application, and reports one of them as
        // excluded.
        QVERIFY(log.contains("LayoutEngine: Layout has 2 windows across 1 apps (1 excluded)"));
        verifyRestored(s, {{*one, oneSaved, false}});
        // The excluded window must be exactly where the test moved it.
        QCOMPARE(*s.frame(*two), twoMoved);

        // With two saved windows, front and back between them are every window; inserting the one
        // already in the set changes nothing.
        layout->excludedWindowIds->insert(layout->windows.front().id);
        layout->excludedWindowIds->insert(layout->windows.back().id);
        LogCapture nothing;
        s.apply(*layout);
        // The log lines are printed on failure so the message that was written instead can be
        // seen.
        QVERIFY2(nothing.contains(
                     "LayoutEngine: Nothing to place - every window of 'Saved' is excluded"),
                 qPrintable(nothing.lines().join('\n')));
        QCOMPARE(*s.frame(*two), twoMoved);
    }

    // Two layouts asked for one right after the other, the first launching an application
    // that takes seconds to show its window: the runs go in the order asked for, so the second
    // decides where the windows end.
    void theLayoutAskedForLastWins() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        const auto beta = s.open(appBeta, spec(appBeta, "Beta", QRect(100, 100, 400, 300)));
        QVERIFY(beta);
        const std::optional<Layout> captured = s.capture();
        QVERIFY(captured && captured->windows.size() == 1);
        Layout first = *captured;
        first.id = QUuid::createUuid();
        first.name = QStringLiteral("First");
        first.windows[0].frame.translate(300, 0);
        // Slow's entry is a copy of Beta's saved entry with a new id and Slow's application and
        // title. Slow is not running, so the first run must launch it and wait for its window.
        WindowInfo slow = first.windows[0];
        slow.id = QUuid::createUuid();
        slow.appBundleId = appSlow.id;
        slow.appName = appSlow.name;
        slow.windowTitle = appSlow.name + QStringLiteral(" started");
        first.windows.push_back(slow);
        Layout second = *captured;
        second.id = QUuid::createUuid();
        second.name = QStringLiteral("Second");
        second.windows[0].frame.translate(600, 0);

        LogCapture log;
        // applyLayout is called straight on the engine here, not through Session::apply, so the
        // cache is cleared by hand.
        s.desktop.windows().invalidate();
        // The task is started but not awaited yet, so the second layout can be asked for while it
        // runs.
        QCoro::Task<> firstRun = s.engine->applyLayout(first, true);
        // Asked for while the first run waits for the slow application.
        QVERIFY(waitUntil(
            [&] { return log.containsPrefix("LayoutEngine: Waiting for Slow to create window"); },
            10000));
        QCoro::Task<> secondRun = s.engine->applyLayout(second, true);
        // The engine is still busy with the first run when the second is asked for.
        QVERIFY(s.engine->isApplyingLayout());
        QCoro::waitFor(secondRun);
        // Awaiting the second run first still ends only after both, because the log check below
        // proves the second runs after the first finishes.
        QCoro::waitFor(firstRun);
        QVERIFY(!s.engine->isApplyingLayout());
        const int endFirst =
            log.indexOf("LayoutEngine: ========== FINISHED APPLYING LAYOUT 'First' ==========");
        const int startSecond =
            log.indexOf("LayoutEngine: ========== APPLYING LAYOUT 'Second' ==========");
        // The second run's start line must come after the first run's finish line; the whole log
        // is printed if not.
        QVERIFY2(endFirst >= 0 && startSecond > endFirst, qPrintable(log.lines().join('\n')));
        const std::optional<Layout> after = s.capture();
        QVERIFY(after);
        const auto betaNow = std::find_if(after->windows.begin(), after->windows.end(),
                                          [](const WindowInfo& w) { return w.appName == "Beta"; });
        QVERIFY(betaNow != after->windows.end());
        // Beta ends at the captured frame moved 600 pixels right, the place the second layout
        // asked for.
        QCOMPARE(betaNow->frame, second.windows[0].frame);
    }

    // Ten rounds of capture, displace and restore, each compared with the frames read at the
    // start, so any rounding that creeps in shows up.
    void tenSaveAndRestoreCyclesDoNotDrift() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        std::vector<xcb_window_t> opened;
        for (int i = 0; i < 4; ++i) {
            const auto w =
                s.open(i < 2 ? appAlpha : appBeta,
                       spec(i < 2 ? appAlpha : appBeta, QStringLiteral("Window %1").arg(i),
                            QRect(40 + 310 * i, 70 + 40 * i, 300, 250 + 20 * i)));
            QVERIFY(w);
            opened.push_back(*w);
        }
        std::vector<Expected> original;
        for (xcb_window_t w : opened)
            original.push_back({w, *s.frame(w), false});

        // Each round captures afresh the desktop the last restore left, so an error of even one
        // pixel would add up over the rounds.
        for (int cycle = 0; cycle < 10; ++cycle) {
            const std::optional<Layout> layout = s.capture();
            QVERIFY(layout);
            for (xcb_window_t w : opened) // every window somewhere else
                QCoro::waitFor(s.desktop.windows().setWindowFrame(
                    w, QRectF(*s.frame(w)).translated(37, 23).adjusted(0, 0, -11, 13)));
            s.apply(*layout);
            // Compared with the frames from before the first round, not with this round's capture.
            verifyRestored(s, original);
            // Names the round where the frames first differed.
            if (QTest::currentTestFailed())
                qWarning("drift after %d cycles", cycle + 1);
        }
    }

    // A window maximised after the capture must come back at its saved frame with both maximised
    // states removed.
    void maximisedWindowIsPutBackUnmaximised() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        const auto w = s.open(appAlpha, spec(appAlpha, "Big", QRect(200, 150, 500, 400)));
        QVERIFY(w);
        const QRect saved = *s.frame(*w);
        const std::optional<Layout> layout = s.capture();
        QVERIFY(layout);

        QProcess wmctrl;
        // Runs wmctrl with the harness's environment so it talks to the test display.
        wmctrl.setProcessEnvironment(s.desktop.harness.environment());
        wmctrl.start("wmctrl",
                     {"-i", "-r", QString::number(*w), "-b", "add,maximized_vert,maximized_horz"});
        QVERIFY(wmctrl.waitForFinished() && wmctrl.exitCode() == 0);
        // Waits for the horizontal maximised state and for the frame to change, so the restore
        // really has something to undo.
        QVERIFY(waitUntil([&] {
            return hasNetState(s.desktop.harness, *w, "_NET_WM_STATE_MAXIMIZED_HORZ") &&
                   s.frame(*w) != saved;
        }));

        s.apply(*layout);
        QVERIFY(waitUntil([&] { return s.frame(*w) == saved; }));
        // Both maximised states must be gone, not just the frame put back.
        QVERIFY(!hasNetState(s.desktop.harness, *w, "_NET_WM_STATE_MAXIMIZED_HORZ"));
        QVERIFY(!hasNetState(s.desktop.harness, *w, "_NET_WM_STATE_MAXIMIZED_VERT"));
    }

    // One window closes in the middle of the run and another refuses to be resized: the run must
    // still reach its end.
    void closingAndStubbornWindowsDoNotStopARun() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        const auto closing = s.open(appAlpha, spec(appAlpha, "Closing", QRect(50, 50, 400, 300)));
        const auto fixed = s.open(appBeta, spec(appBeta, "Fixed", QRect(600, 50, 400, 300)));
        QVERIFY(closing && fixed);
        // A window whose size cannot change.
        xcb_size_hints_t hints{};
        // Equal minimum and maximum sizes of 400x300 leave the window manager no size it may
        // change to.
        xcb_icccm_size_hints_set_min_size(&hints, 400, 300);
        xcb_icccm_size_hints_set_max_size(&hints, 400, 300);
        xcb_icccm_set_wm_normal_hints(s.desktop.harness.connection(), *fixed, &hints);
        // Flushed so the hints reach the server before the capture and the run.
        xcb_flush(s.desktop.harness.connection());

        // The client size, not the frame, so the check below ignores the decorations.
        const QSize fixedSize = clientSize(s.desktop.harness, *fixed);
        std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        for (WindowInfo& window : layout->windows) // ask for more than the windows can do
            window.frame = window.frame.translated(100, 120).adjusted(0, 0, 150, 90);
        TestClient* alphaClient = s.clients[appAlpha.id];
        // When the engine logs that "Closing" needs repositioning, the close is queued for the
        // next turn of the event loop, so the window disappears while the run is under way.
        const OnLogLine closeDuringRun([&](const QString& line) {
            if (line.endsWith("'Closing' needs repositioning"))
                QTimer::singleShot(0, [&] { alphaClient->close(*closing); });
        });

        LogCapture log;
        s.apply(*layout);
        QVERIFY(log.contains("LayoutEngine: [Alpha] 'Closing' needs repositioning"));
        QVERIFY(log.contains("LayoutEngine: [Beta] 'Fixed' needs repositioning"));
        QVERIFY(
            log.contains("LayoutEngine: ========== FINISHED APPLYING LAYOUT 'Saved' =========="));
        QVERIFY(s.desktop.harness.waitForGone(*closing));
        // The fixed window kept its size: the run accepted the refusal and moved on.
        QCOMPARE(clientSize(s.desktop.harness, *fixed), fixedSize); // refused, not fought
    }

    // Applies a layout of `count` displaced windows of one application under a window manager
    // that answers nothing, and counts the trips to the server the run made.
    static void applyUnanswered(int count, quint64* trips) {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        for (int i = 0; i < count; ++i)
            QVERIFY(s.open(appAlpha, spec(appAlpha, QStringLiteral("Alpha %1").arg(i),
                                          QRect(40 + 150 * i, 60 + 40 * i, 300, 200))));
        std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        QCOMPARE(layout->windows.size(), size_t(count));
        for (WindowInfo& window : layout->windows)
            window.frame = window.frame.translated(100, 120);
        // Killed after the capture, so the capture is complete and only the run meets a desktop
        // where nobody answers.
        s.desktop.harness.killWindowManager();

        ApplySummary summary;
        s.desktop.windows().invalidate();
        // Counters are reset right before the run so trips made by setup are not counted.
        s.desktop.platform->connection().resetCounters();
        QCoro::waitFor(s.engine->applyLayout(*layout, true, &summary));
        *trips = s.desktop.platform->connection().roundTrips();
        // With no manager every window counts as not placed; none is wrongly taken as placed.
        QCOMPARE(summary.notPlaced, count);
    }

    // An application's moves are all sent before any answer is awaited, and the answers are
    // awaited together: with a manager that never answers, each further window costs one trip
    // to the server (its raise), not a wait of its own; what undo keeps of it comes from the
    // list read at the start.
    void unansweredMovesAreAwaitedTogether() {
        quint64 withTwo = 0;
        quint64 withSix = 0;
        applyUnanswered(2, &withTwo);
        // A QVERIFY failing inside applyUnanswered leaves only the helper, so the test checks and
        // returns on its own.
        if (QTest::currentTestFailed())
            return;
        applyUnanswered(6, &withSix);
        if (QTest::currentTestFailed())
            return;
        // Four more windows may cost at most four more trips, e.g. ten trips with two windows
        // allows fourteen with six.
        QVERIFY2(withSix <= withTwo + 4,
                 qPrintable(QStringLiteral("%1 trips with two windows, %2 with six")
                                .arg(withTwo)
                                .arg(withSix)));
    }

    // A window closed after its move was sent and before the manager answered: it is
    // reported, and the rest of its application's windows still land.
    void windowClosedWhileItsMoveIsAwaited() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        std::vector<xcb_window_t> opened;
        for (int i = 0; i < 3; ++i) {
            const auto w = s.open(appAlpha, spec(appAlpha, QStringLiteral("Alpha %1").arg(i),
                                                 QRect(40 + 300 * i, 60, 280, 200)));
            QVERIFY(w);
            opened.push_back(*w);
        }
        std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        for (WindowInfo& window : layout->windows)
            window.frame = window.frame.translated(30, 200).adjusted(0, 0, 40, 20);
        std::vector<Expected> expected;
        // Only windows 0 and 2 are expected to land; their targets are the captured frames with
        // the same shift and growth as the layout.
        for (size_t i : {size_t(0), size_t(2)})
            expected.push_back(
                {opened[i], s.frame(opened[i])->translated(30, 200).adjusted(0, 0, 40, 20), false});
        X11WindowSystem& windows = s.desktop.windows();
        int groupsSent = 0;
        // Runs after the engine has sent an application's frame requests. The counter lets it act
        // only for the first group sent.
        windows.afterFramesSentForTesting = [&] {
            if (groupsSent++ > 0)
                return;
            // Gone before anything of it can be read again.
            xcb_connection_t* c = s.desktop.harness.connection();
            // The window is destroyed on the harness's own connection, behind the engine's back.
            xcb_destroy_window(c, opened[1]);
            // The input-focus round trip makes the server handle the destroy before the hook
            // returns, so the engine finds the window gone when it reads it back.
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        };

        ApplySummary summary;
        windows.invalidate();
        QCoro::waitFor(s.engine->applyLayout(*layout, true, &summary));
        // Cleared so the hook cannot fire after the test's variables are gone.
        windows.afterFramesSentForTesting = nullptr;
        QVERIFY(groupsSent >= 1);
        QCOMPARE(summary.placed, 2);
        // Exactly one reason: the destroyed window, named by title and application.
        QCOMPARE(summary.notPlacedReasons,
                 QStringList{"'Alpha 1' of Alpha could not be read back (the window is gone)"});
        verifyRestored(s, expected);
    }

    // Windows on desktops 1, 2 and 4 and one on every desktop: each goes back to its desktop
    // without the user's current desktop changing; with fewer desktops the missing one is
    // logged and its window left where it is.
    void windowsGoBackToTheirDesktops() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        XHarness& x = s.desktop.harness;
        // wmctrl inherits DISPLAY from the process environment that Session::start set.
        const auto wmctrl = [](const QStringList& arguments) {
            return QProcess::execute(QStringLiteral("wmctrl"), arguments) == 0;
        };
        const auto rootCardinal = [&](const char* name) {
            const auto values = x.cardinalsProperty(x.root(), name, XCB_ATOM_CARDINAL);
            // -2 stands for a missing property, a value no desktop count or index can take.
            return values.empty() ? -2 : qint64(values.front());
        };
        // -2 when the window has no desktop property, -1 for 0xFFFFFFFF (every desktop), otherwise
        // the desktop's index.
        const auto desktopOf = [&](xcb_window_t window) {
            const auto values = x.cardinalsProperty(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
            return values.empty()                  ? -2
                   : values.front() == 0xFFFFFFFFu ? -1
                                                   : qint64(values.front());
        };
        const auto hex = [](xcb_window_t window) {
            return QString::number(window, 16).prepend("0x");
        };
        // Four desktops, so indices 0 to 3 exist.
        QVERIFY(wmctrl({"-n", "4"}));
        QVERIFY(waitUntil([&] { return rootCardinal("_NET_NUMBER_OF_DESKTOPS") == 4; }));

        const auto first = s.open(appAlpha, spec(appAlpha, "On one", QRect(60, 80, 400, 300)));
        const auto second = s.open(appAlpha, spec(appAlpha, "On two", QRect(500, 80, 400, 300)));
        const auto fourth = s.open(appBeta, spec(appBeta, "On four", QRect(60, 450, 400, 300)));
        const auto everywhere =
            s.open(appGamma, spec(appGamma, "Everywhere", QRect(500, 450, 400, 300)));
        QVERIFY(first && second && fourth && everywhere);
        // wmctrl counts desktops from zero, so "On two" goes to index 1 and "On four" to index 3.
        QVERIFY(wmctrl({"-i", "-r", hex(*second), "-t", "1"}));
        QVERIFY(wmctrl({"-i", "-r", hex(*fourth), "-t", "3"}));
        // Put on every desktop through the engine's window system, which writes the allDesktops
        // value.
        s.desktop.windows().setWindowDesktop(*everywhere, WindowSystem::allDesktops);
        const bool placed = waitUntil([&] {
            return desktopOf(*second) == 1 && desktopOf(*fourth) == 3 &&
                   desktopOf(*everywhere) == -1;
        });
        QVERIFY2(placed, qPrintable(QStringLiteral("desktops %1 %2 %3")
                                        .arg(desktopOf(*second))
                                        .arg(desktopOf(*fourth))
                                        .arg(desktopOf(*everywhere))));
        std::vector<Expected> expected;
        for (xcb_window_t w : {*first, *second, *fourth, *everywhere})
            expected.push_back({w, *s.frame(w), false});

        const std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        std::map<QString, std::optional<qint64>> saved;
        for (const WindowInfo& window : layout->windows) {
            saved[window.windowTitle.value_or(QString())] = window.desktop;
            // Openbox marks windows of hidden desktops iconic; they are not minimised.
            QVERIFY2(!window.isMinimized, qPrintable(window.windowTitle.value_or(QString())));
        }
        // The saved desktops are the indices 0, 1 and 3, and the allDesktops value for the window
        // on every desktop.
        QCOMPARE(saved["On one"], std::optional<qint64>(0));
        QCOMPARE(saved["On two"], std::optional<qint64>(1));
        QCOMPARE(saved["On four"], std::optional<qint64>(3));
        QCOMPARE(saved["Everywhere"], std::optional<qint64>(WindowSystem::allDesktops));
        // Three: desktops 0, 1 and 3; the window on every desktop adds none.
        QCOMPARE(layout->desktopsSpanned(), 3);

        // Everything on other desktops, and moved.
        QVERIFY(wmctrl({"-i", "-r", hex(*first), "-t", "2"}));
        QVERIFY(wmctrl({"-i", "-r", hex(*second), "-t", "0"}));
        QVERIFY(wmctrl({"-i", "-r", hex(*fourth), "-t", "1"}));
        QVERIFY(wmctrl({"-i", "-r", hex(*everywhere), "-t", "2"}));
        // "On two" is also moved, so the frame checks after the restore have something to undo.
        QCoro::waitFor(s.desktop.windows().setWindowFrame(*second, QRectF(200, 200, 400, 300)));
        QVERIFY(waitUntil([&] {
            return desktopOf(*first) == 2 && desktopOf(*second) == 0 && desktopOf(*fourth) == 1 &&
                   desktopOf(*everywhere) == 2;
        }));
        // The user's current desktop before the restore, compared again afterwards.
        QCOMPARE(rootCardinal("_NET_CURRENT_DESKTOP"), 0);

        s.apply(*layout);
        QVERIFY(waitUntil([&] {
            return desktopOf(*first) == 0 && desktopOf(*second) == 1 && desktopOf(*fourth) == 3 &&
                   desktopOf(*everywhere) == -1;
        }));
        for (const Expected& e : expected) {
            QVERIFY2(waitUntil([&] { return s.frame(e.window) == e.frame; }),
                     qPrintable(hex(e.window)));
            // No restored window may be left hidden, whether or not it is on the current desktop.
            QVERIFY2(!hasNetState(s.desktop.harness, e.window, "_NET_WM_STATE_HIDDEN"),
                     qPrintable(hex(e.window)));
        }
        QCOMPARE(rootCardinal("_NET_CURRENT_DESKTOP"), 0);

        // Two desktops left: the window of the fourth stays where the manager put it.
        QVERIFY(wmctrl({"-n", "2"}));
        // The manager moves the windows of removed desktops after it announces the new count.
        QVERIFY(waitUntil([&] {
            return rootCardinal("_NET_NUMBER_OF_DESKTOPS") == 2 && desktopOf(*fourth) >= 0 &&
                   desktopOf(*fourth) < 2;
        }));
        // Wherever the manager moved "On four" to, the next restore must leave it there.
        const qint64 fourthNow = desktopOf(*fourth);
        LogCapture log;
        s.apply(*layout);
        // The log counts desktops from one: saved index 3 is reported as desktop 4.
        QVERIFY2(log.contains("LayoutEngine: [Beta] 'On four' was on desktop 4, which no longer "
                              "exists (2 desktops) - left on its desktop"),
                 qPrintable(log.lines().join(u'\n')));
        QCOMPARE(desktopOf(*fourth), fourthNow);
        // A window whose desktop still exists goes back to it on the same run.
        QCOMPARE(desktopOf(*second), 1);
        QCOMPARE(rootCardinal("_NET_CURRENT_DESKTOP"), 0);
    }

    // The window manager dies before the run: every request is sent, nothing moves, and the
    // run says so instead of counting the windows as placed.
    void killedWindowManagerPlacesNothing() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        const auto a = s.open(appAlpha, spec(appAlpha, "Alpha", QRect(50, 50, 400, 300)));
        const auto b = s.open(appBeta, spec(appBeta, "Beta", QRect(600, 50, 400, 300)));
        QVERIFY(a && b);
        std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        for (WindowInfo& window : layout->windows)
            window.frame = window.frame.translated(100, 120);
        // Killed after the capture, so the layout is complete but no request can be carried out.
        s.desktop.harness.killWindowManager();

        ApplySummary summary;
        s.desktop.windows().invalidate();
        QCoro::waitFor(s.engine->applyLayout(*layout, true, &summary));
        // Nothing counts as placed and both windows have a reason given.
        QCOMPARE(summary.placed, 0);
        QCOMPARE(summary.notPlaced, 2);
        QCOMPARE(summary.notPlacedReasons.size(), 2);
    }
};

// Runs the tests without a GUI application; the moc include supplies the meta-object code for the
// Q_OBJECT class declared in this source.
QTEST_GUILESS_MAIN(LayoutRestoreX11Test)
#include "LayoutRestoreX11Test.moc"
