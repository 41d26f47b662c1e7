// Figures for restoring layouts on a private desktop (Xvfb and a window manager):
//
//   bench_restore apply          a layout of 50 windows of 10 running applications, 10 of them
//                                displaced: total time, the part the fixed waits account for,
//                                the rest and the trips to the server; beside it the same 10
//                                moves sent at once and confirmed, the least the rest can be
//   bench_restore drift          ten save-and-restore cycles done by Tavorin and by
//                                `wmctrl -lG` / `wmctrl -e`, with the drift of each
//   bench_restore wm NAME CMD..  the restore scenario of the real-desktop tests under the window
//                                manager started by CMD: one table row
//
// It prints figures only; nothing here passes or fails.
#include "platform/X11Fixture.h"

#include "engine/LayoutEngine.h"
#include "platform/xdg/DesktopAppLauncher.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdio>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Output is buffered; benchApply flushes after each run so rows appear as the runs finish.
QTextStream out(stdout);

ClientWindowSpec windowSpec(const QString& wmClass, const QString& title, QRect geometry) {
    ClientWindowSpec spec;
    spec.title = title;
    spec.geometry = geometry;
    // The instance is the lower-cased class, so "Gamma" gives the pair gamma/Gamma.
    spec.instance = wmClass.toLower();
    spec.className = wmClass;
    return spec;
}

// Sums the absolute differences of all four edges. For example, (10,10,100,100) against
// (12,9,100,104) gives 2+1+0+4 = 7; only identical rectangles give 0.
int distance(const QRect& a, const QRect& b) {
    return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()) + std::abs(a.width() - b.width()) +
           std::abs(a.height() - b.height());
}

// Reads the first cardinal of WM_STATE; a window without the property counts as not iconic.
bool isIconic(XHarness& harness, xcb_window_t window) {
    const auto state =
        harness.cardinalsProperty(window, "WM_STATE", harness.internAtom("WM_STATE"));
    return !state.empty() && state.front() == XCB_ICCCM_WM_STATE_ICONIC;
}

// A private desktop with Tavorin's engine over it.
struct Session {
    explicit Session(QStringList windowManager) : desktop(options(std::move(windowManager))) {}

    static XHarness::Options options(QStringList windowManager) {
        XHarness::Options o;
        // Every scenario runs on a 1920×1200 screen.
        o.screenSize = QSize(1920, 1200);
        o.windowManager = std::move(windowManager);
        return o;
    }

    bool start() {
        if (!desktop.start()) {
            fprintf(stderr, "bench_restore: %s\n", qPrintable(desktop.harness.errorText()));
            return false;
        }
        // DISPLAY is set so that applications started by the launcher open on the private display.
        qputenv("DISPLAY", desktop.harness.display().toUtf8());
        Platform platform = desktop.platform->platform();
        // The engine keeps the address of the launcher member. Because engine is declared after
        // launcher and clock, it is destroyed before them.
        platform.launcher = &launcher;
        engine = std::make_unique<LayoutEngine>(platform, nullptr, clock);
        return true;
    }
    std::optional<xcb_window_t> open(const QString& app, const ClientWindowSpec& spec) {
        // Each application name gets one client on first use, and its later windows come from the
        // same client; killing Gamma's client therefore removes all of Gamma's windows.
        if (!clients.count(app))
            clients[app] = &desktop.client();
        return desktop.open(*clients[app], spec);
    }
    std::optional<Layout> capture() {
        // Cached window state is dropped so the capture reads the server as it is now.
        desktop.windows().invalidate();
        return engine->captureCurrentLayout(QStringLiteral("Bench"), QStringLiteral("star"));
    }
    void apply(const Layout& layout) {
        QCoro::waitFor(engine->applyLayout(layout, true));
        // The cache is dropped again so frames read after the apply reflect what the engine
        // changed.
        desktop.windows().invalidate();
    }
    void move(xcb_window_t window, QRect frame) {
        QCoro::waitFor(desktop.windows().setWindowFrame(window, QRectF(frame)));
    }
    // A window the harness cannot place, for example one that is gone, yields an empty rectangle.
    QRect frame(xcb_window_t window) { return desktop.harness.rootFrame(window).value_or(QRect()); }
    // Lets the window manager finish what it was asked (a round trip, then a short settle).
    void settle() {
        // The predicate never holds, so this always waits the full 150 ms.
        waitUntil([] { return false; }, 150);
        desktop.windows().invalidate();
    }
    // Waits until the window's frame has stopped changing: managers animate minimising by
    // moving and shrinking the frame, so a frame read during the animation is neither the
    // old one nor the new one.
    void waitForStillFrame(xcb_window_t window) {
        QRect last = frame(window);
        int still = 0;
        waitUntil(
            [&] {
                const QRect now = frame(window);
                // Any change resets the count, so the frame has to stay identical through 20 reads
                // in a row; the wait gives up after 3000 ms.
                still = now == last ? still + 1 : 0;
                last = now;
                return still >= 20; // 100 ms
            },
            3000);
    }

    X11Desktop desktop;
    DesktopAppLauncher launcher;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<LayoutEngine> engine;
    std::map<QString, TestClient*> clients;
};

// Openbox is started with session management turned off.
const QStringList openbox{QStringLiteral("openbox"), QStringLiteral("--sm-disable")};

int benchApply() {
    Session s(openbox);
    if (!s.start())
        return 1;
    std::vector<xcb_window_t> windows;
    for (int app = 0; app < 10; ++app) {
        for (int w = 0; w < 5; ++w) {
            // The windows form a 10×5 grid; for example, application 3, window 2 opens at (570,
            // 440, 320, 180).
            const QRect geometry(30 + 180 * app, 40 + 200 * w, 320, 180);
            const auto window =
                s.open(QStringLiteral("App%1").arg(app),
                       windowSpec(QStringLiteral("App%1").arg(app),
                                  QStringLiteral("App %1 window %2").arg(app).arg(w), geometry));
            if (!window) {
                fprintf(stderr, "bench_restore: a window did not open\n");
                return 1;
            }
            windows.push_back(*window);
        }
    }
    // Logging to stderr is turned off only after setup, so setup failures are still printed.
    LogSink::instance().setEchoToStandardError(false);
    const std::optional<Layout> layout = s.capture();
    if (!layout || layout->windows.size() != 50) {
        fprintf(stderr, "bench_restore: capture gave %d windows\n",
                layout ? int(layout->windows.size()) : -1);
        return 1;
    }
    out << "Apply: 50 windows of 10 running applications, 10 displaced (Xvfb + openbox)\n";
    out << QStringLiteral("%1  %2  %3  %4  %5\n")
               .arg("run", 4)
               .arg("total ms", 10)
               .arg("fixed waits ms", 15)
               .arg("rest ms", 9)
               .arg("trips", 6);
    X11Connection& connection = s.desktop.platform->connection();
    // Moves the first window of each application 60 px right and 45 px down, 40 px wider and 20 px
    // shorter, so (30,40,320,180) becomes (90,85,360,160). It returns the frames from before the
    // move for the baseline runs.
    auto displace = [&] {
        std::vector<WindowFrame> home;
        for (int i = 0; i < 10; ++i) {
            const xcb_window_t w = windows[size_t(i * 5)]; // one window of each application
            home.push_back({w, QRectF(s.frame(w))});
            s.move(w, s.frame(w).translated(60, 45).adjusted(0, 0, 40, -20));
        }
        s.settle();
        return home;
    };
    std::vector<double> rests;
    for (int run = 1; run <= 5; ++run) {
        displace();
        // fixedWaitSeconds is cumulative, so each run's share is the difference from before to
        // after.
        const double waitsBefore = s.engine->fixedWaitSeconds();
        // Round trips are counted only during the apply.
        connection.resetCounters();
        QElapsedTimer timer;
        timer.start();
        s.apply(*layout);
        const double total = double(timer.nsecsElapsed()) / 1e6;
        const double waits = (s.engine->fixedWaitSeconds() - waitsBefore) * 1000.0;
        rests.push_back(total - waits);
        out << QStringLiteral("%1  %2  %3  %4  %5\n")
                   .arg(run, 4)
                   .arg(total, 10, 'f', 1)
                   .arg(waits, 15, 'f', 1)
                   .arg(total - waits, 9, 'f', 1)
                   .arg(connection.roundTrips(), 6);
        out.flush();
    }
    // The least the rest can be: the same moves all sent at once and confirmed.
    std::vector<double> together;
    for (int run = 1; run <= 5; ++run) {
        std::vector<WindowFrame> home = displace();
        QElapsedTimer timer;
        timer.start();
        // The baseline skips the engine and sends the stored frames straight to the window system
        // in one batch.
        QCoro::waitFor(s.desktop.windows().setWindowFrames(std::move(home)));
        together.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Each vector holds five runs, so after sorting, index 2 is the median.
    std::sort(rests.begin(), rests.end());
    std::sort(together.begin(), together.end());
    out << QStringLiteral("median rest: %1 ms (target under 30 ms; the 10 moves at once and "
                          "confirmed: %2 ms)\n")
               .arg(rests[2], 0, 'f', 1)
               .arg(together[2], 0, 'f', 1);
    // For bench/compare.sh.
    out << QStringLiteral("row=apply-50-windows-10-displaced rest_ms=%1 limit_ms=30 "
                          "peer=10-moves-at-once peer_ms=%2\n")
               .arg(rests[2], 0, 'f', 1)
               .arg(together[2], 0, 'f', 1);
    return 0;
}

// `wmctrl -lG` rows: window id -> x, y, width, height as wmctrl reports them.
std::map<xcb_window_t, QRect> wmctrlList(Session& s) {
    QProcess wmctrl;
    // The harness environment points wmctrl at the private display.
    wmctrl.setProcessEnvironment(s.desktop.harness.environment());
    wmctrl.start(QStringLiteral("wmctrl"), {QStringLiteral("-lG")});
    wmctrl.waitForFinished();
    std::map<xcb_window_t, QRect> rows;
    for (const QByteArray& line : wmctrl.readAllStandardOutput().split('\n')) {
        // Fields are id, desktop, x, y, width, height, then the rest; a line with fewer than 6
        // fields, such as the empty last one, is skipped.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6)
            continue;
        rows[xcb_window_t(f[0].toUInt(nullptr, 16))] =
            QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
    }
    return rows;
}

void wmctrlPlace(Session& s, xcb_window_t window, QRect r) {
    QProcess wmctrl;
    wmctrl.setProcessEnvironment(s.desktop.harness.environment());
    // -i makes -r take a numeric id, and -e takes gravity,x,y,width,height, with 0 as the gravity.
    wmctrl.start(
        QStringLiteral("wmctrl"),
        {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(window), QStringLiteral("-e"),
         QStringLiteral("0,%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())});
    wmctrl.waitForFinished();
}

int benchDrift() {
    Session s(openbox);
    if (!s.start())
        return 1;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 6; ++i) {
        // The first three windows belong to Alpha and the last three to Beta, each application
        // sharing one client.
        const QString app = i < 3 ? QStringLiteral("Alpha") : QStringLiteral("Beta");
        const auto w = s.open(app, windowSpec(app, QStringLiteral("Drift %1").arg(i),
                                              QRect(40 + 300 * i, 60 + 50 * i, 280, 220)));
        if (!w)
            return 1;
        windows.push_back(*w);
    }
    LogSink::instance().setEchoToStandardError(false);
    std::map<xcb_window_t, QRect> original;
    for (xcb_window_t w : windows)
        original[w] = s.frame(w);
    // Drift is always measured against the frames from before the first cycle, not against the
    // last capture, so errors add up over the cycles.
    auto drift = [&] {
        int worst = 0;
        for (xcb_window_t w : windows)
            worst = std::max(worst, distance(s.frame(w), original[w]));
        return worst;
    };
    // Moves each window 53 px right and 31 px down, makes it 17 px narrower and 23 px taller, then
    // pauses.
    auto scramble = [&] {
        for (xcb_window_t w : windows)
            s.move(w, s.frame(w).translated(53, 31).adjusted(0, 0, -17, 23));
        s.settle();
    };

    std::vector<int> tavorinDrift;
    for (int cycle = 0; cycle < 10; ++cycle) {
        // Each cycle captures the frames as they are now, including any drift from earlier cycles.
        const std::optional<Layout> layout = s.capture();
        if (!layout)
            return 1;
        scramble();
        s.apply(*layout);
        s.settle();
        tavorinDrift.push_back(drift());
    }
    // Back to the start, then the same cycles with wmctrl.
    for (xcb_window_t w : windows)
        s.move(w, original[w]);
    s.settle();
    std::vector<int> wmctrlDrift;
    for (int cycle = 0; cycle < 10; ++cycle) {
        const std::map<xcb_window_t, QRect> saved = wmctrlList(s);
        scramble();
        for (xcb_window_t w : windows) {
            // A window that wmctrl did not list stays scrambled and shows up as drift.
            if (saved.count(w))
                wmctrlPlace(s, w, saved.at(w));
        }
        s.settle();
        wmctrlDrift.push_back(drift());
    }

    out << "Drift over ten save-and-restore cycles, 6 windows (Xvfb + openbox)\n";
    out << "largest error of any window after each cycle, in px (|dx|+|dy|+|dw|+|dh|)\n";
    out << QStringLiteral("%1  %2  %3\n").arg("cycle", 5).arg("tavorin", 8).arg("wmctrl", 8);
    for (int cycle = 0; cycle < 10; ++cycle) {
        out << QStringLiteral("%1  %2  %3\n")
                   .arg(cycle + 1, 5)
                   .arg(tavorinDrift[size_t(cycle)], 8)
                   .arg(wmctrlDrift[size_t(cycle)], 8);
    }
    return 0;
}

// The restore scenario: save, scramble (move, resize, minimise, restore, restack, quit one
// application), apply; then count the windows that came back exactly.
int benchWindowManager(const QString& name, const QStringList& command) {
    QTemporaryDir data;
    // The temporary data directory holds the desktop entry that lets Gamma be started again.
    QDir().mkpath(data.filePath(QStringLiteral("applications")));
    // Gamma is started again from its desktop entry after it was quit.
    const QString script = data.filePath(QStringLiteral("gamma.sh"));
    {
        // The spec is embedded as compact JSON, and its title "Gamma started" tells the new window
        // apart from the one that was quit.
        const QByteArray window =
            QJsonDocument(windowSpec(QStringLiteral("Gamma"), QStringLiteral("Gamma started"),
                                     QRect(40, 60, 300, 200))
                              .toJson())
                .toJson(QJsonDocument::Compact);
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\nexec '" + testClientPath().toUtf8() + "' --window '" + window +
                   "'\n");
        file.close();
        // The script needs the executable bit for the entry's Exec line to run it.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        QFile entry(data.filePath(QStringLiteral("applications/org.example.Gamma.desktop")));
        entry.open(QIODevice::WriteOnly);
        // StartupWMClass names the same class the test client sets for Gamma.
        entry.write("[Desktop Entry]\nType=Application\nName=Gamma\nStartupWMClass=Gamma\nExec=" +
                    script.toUtf8() + "\n");
    }
    // These are set before the Session starts. XDG_DATA_HOME points at a directory that is never
    // created, so the user's own entries are not searched.
    qputenv("XDG_DATA_DIRS", data.path().toUtf8());
    qputenv("XDG_DATA_HOME", data.filePath(QStringLiteral("none")).toUtf8());

    Session s(command);
    auto row = [&](const QString& text) {
        out << QStringLiteral("%1  %2\n").arg(name, -10).arg(text);
    };
    if (!s.start()) {
        row(QStringLiteral("did not start"));
        return 1;
    }
    LogSink::instance().setEchoToStandardError(false);
    X11WindowSystem& windows = s.desktop.windows();
    struct Opened {
        QString app;
        QString title;
        QRect geometry;
    };
    // Positions in this list pair with ids, saved and the result checks by index. The two Beta
    // windows share a title, so only their frames tell them apart.
    const std::vector<Opened> plan{
        {"Alpha", "Alpha one", {60, 80, 500, 350}}, {"Alpha", "Alpha two", {620, 90, 420, 300}},
        {"Beta", "Beta", {100, 500, 450, 280}},     {"Beta", "Beta", {700, 480, 450, 280}},
        {"Gamma", "Gamma", {1200, 200, 520, 400}},
    };
    std::vector<xcb_window_t> ids;
    for (const Opened& o : plan) {
        const auto w = s.open(o.app, windowSpec(o.app, o.title, o.geometry));
        if (!w) {
            row(QStringLiteral("a window was not managed"));
            return 1;
        }
        ids.push_back(*w);
    }
    // Alpha two is minimised before the capture, and the code waits until the window is iconic and
    // its frame is still, so the saved frame is the final one.
    windows.setWindowMinimized(ids[1], true);
    waitUntil([&] { return isIconic(s.desktop.harness, ids[1]); });
    s.waitForStillFrame(ids[1]);
    s.settle();
    std::vector<QRect> saved;
    for (xcb_window_t w : ids)
        saved.push_back(s.frame(w));
    const std::optional<Layout> layout = s.capture();
    if (!layout) {
        row(QStringLiteral("capture failed"));
        return 1;
    }

    // Scrambles the desktop: moves Alpha one, swaps the two Betas, restores Alpha two, minimises
    // the first Beta, raises the second and quits Gamma.
    s.move(ids[0], QRect(300, 300, 640, 420));
    s.move(ids[2], saved[3]);
    s.move(ids[3], saved[2]);
    windows.setWindowMinimized(ids[1], false);
    windows.setWindowMinimized(ids[2], true);
    windows.raiseWindow(ids[3]);
    s.clients[QStringLiteral("Gamma")]->kill();
    // Waiting until Gamma's window is gone makes the apply start Gamma again rather than find the
    // old window.
    s.desktop.harness.waitForGone(ids[4]);
    s.settle();

    s.apply(*layout);
    s.settle();
    // Alpha two gets up to 2 s to become iconic again before its frame is read.
    waitUntil([&] { return isIconic(s.desktop.harness, ids[1]); }, 2000);
    s.waitForStillFrame(ids[1]);

    // Gamma's new window stands in for the one that was quit.
    std::optional<xcb_window_t> relaunched;
    // The relaunched window is found by title; if several match, the last one listed is used.
    for (const ListedWindow& e : windows.windowList().value_or(std::vector<ListedWindow>{}))
        if (e.title == QStringLiteral("Gamma started"))
            relaunched = xcb_window_t(*e.id);
    int exact = 0;
    QStringList off, failed;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Index 4 is Gamma, whose new window replaces the one that was quit; if none was found,
        // the check reports it as missing.
        const xcb_window_t w = i == 4 ? relaunched.value_or(XCB_WINDOW_NONE) : ids[i];
        const bool wantMinimized = i == 1;
        const QString title = plan[i].title;
        if (w == XCB_WINDOW_NONE || !s.desktop.harness.windowExists(w)) {
            failed << title + QStringLiteral(" (missing)");
            continue;
        }
        // The minimised state is checked before geometry, and a wrong state counts as a failure
        // rather than as an offset.
        if (isIconic(s.desktop.harness, w) != wantMinimized) {
            failed << title + (wantMinimized ? QStringLiteral(" (not minimised)")
                                             : QStringLiteral(" (minimised)"));
            continue;
        }
        const int error = distance(s.frame(w), saved[i]);
        if (error == 0)
            ++exact;
        else
            off << QStringLiteral("%1 %2 px").arg(title).arg(error);
    }
    row(QStringLiteral("%1 of %2 exact  off: %3  failed: %4")
            .arg(exact)
            .arg(ids.size())
            .arg(off.isEmpty() ? QStringLiteral("none") : off.join(QStringLiteral(", ")))
            .arg(failed.isEmpty() ? QStringLiteral("none") : failed.join(QStringLiteral(", "))));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Arguments start after the program name; wm needs a name plus at least one word of command.
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("apply"))
        return benchApply();
    if (mode == QLatin1String("drift"))
        return benchDrift();
    if (mode == QLatin1String("wm") && args.size() >= 3)
        return benchWindowManager(args[1], args.mid(2));
    fprintf(stderr, "usage: bench_restore apply | drift | wm NAME COMMAND...\n");
    // Unknown modes and a short wm call exit with 2.
    return 2;
}
