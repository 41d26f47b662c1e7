// Capture speed on a private X server: 200 windows of 20 applications, captured in process.
// Prints the median time of a capture and the X round trips a capture takes with 20 and with
// 200 windows (they should not grow with the window count).
#include "TestClient.h"
#include "XHarness.h"

#include "engine/LayoutEngine.h"
#include "platform/x11/X11Platform.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Times LayoutEngine::captureCurrentLayout against a private X server, first with 20 windows from
// 2 applications and then with 200 from 20, and reports medians together with the X round trips of
// one capture. main opens the windows through TestClient clients and waits until XHarness sees
// each one managed. It then calls measure, which runs three loops on the same platform and engine:
// whole captures from a cleared desktop cache, reads of the window list and screens alone, and
// captures over a desktop read once. Each loop sorts its timings and takes the middle element.
constexpr int applications = 20;
constexpr int windowsPerApplication = 10;
// An odd count gives one true middle: after sorting, 31 / 2 = 15 selects the 16th of 31 values.
constexpr int runs = 31;

// Results of one measure call. roundTrips and captured come from the last run of the first loop
// and are not medians.
struct Figures {
    double medianMs = 0;
    double minMs = 0;
    double readMedianMs = 0;   // of that, reading the desktop from the server
    double engineMedianMs = 0; // the capture passes over a desktop already read
    quint64 roundTrips = 0;
    size_t captured = 0;
};

Figures measure(X11Platform& platform, LayoutEngine& engine) {
    std::vector<double> times;
    Figures figures;
    for (int run = 0; run < runs; ++run) {
        platform.windowSystem().invalidate(); // every capture reads the desktop afresh
        // Counters are reset before the timer starts, so the count read after the capture covers
        // this run's capture only.
        platform.connection().resetCounters();
        QElapsedTimer timer;
        timer.start();
        const auto layout =
            engine.captureCurrentLayout(QStringLiteral("Bench"), QStringLiteral("gauge"));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Overwritten on every run, so the figure printed is the last run's count.
        figures.roundTrips = platform.connection().roundTrips();
        figures.captured = layout ? layout->windows.size() : 0;
    }
    std::sort(times.begin(), times.end());
    // With 31 sorted values this is index 15, and front() is the fastest run.
    figures.medianMs = times[times.size() / 2];
    figures.minMs = times.front();

    std::vector<double> reads;
    for (int run = 0; run < runs; ++run) {
        platform.windowSystem().invalidate();
        QElapsedTimer timer;
        timer.start();
        // These two reads stand for the reading part of a capture. Their results are discarded and
        // only the time is kept.
        platform.windowSystem().windowList();
        platform.screenSource().screens();
        reads.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(reads.begin(), reads.end());
    figures.readMedianMs = reads[reads.size() / 2];

    // The desktop stays read until control returns to the event loop.
    std::vector<double> passes;
    // The desktop is read once before the loop, so even the first timed pass finds it read. The
    // loop never yields to the event loop, so it stays read for all 31 passes.
    platform.windowSystem().invalidate();
    platform.windowSystem().windowList();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        engine.captureCurrentLayout(QStringLiteral("Bench"), QStringLiteral("gauge"));
        passes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(passes.begin(), passes.end());
    figures.engineMedianMs = passes[passes.size() / 2];
    return figures;
}

bool openWindows(XHarness& harness, TestClient& client, int app, int count) {
    for (int i = 0; i < count; ++i) {
        ClientWindowSpec spec;
        spec.title = QStringLiteral("App %1 window %2").arg(app).arg(i);
        spec.className = QStringLiteral("BenchApp%1").arg(app);
        spec.instance = spec.className.toLower();
        // Spreads windows with modulo arithmetic: x stays in 20..1319 and y in 20..619. For app 3
        // and i 2: x = 20 + 221 % 1300 = 241, y = 20 + 145 % 600 = 165, width 300 + 80 = 380,
        // height 200 + 90 = 290.
        spec.geometry = QRect(20 + (app * 53 + i * 31) % 1300, 20 + (app * 37 + i * 17) % 600,
                              300 + (i % 4) * 40, 200 + (app % 5) * 30);
        const auto window = client.open(spec);
        // Stops at the first window that fails to open or is not reported managed. The caller
        // treats false as fatal.
        if (!window || !harness.waitForManaged(*window))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Keeps log lines off standard error, so it carries only the bench's own failure messages.
    LogSink::instance().setEchoToStandardError(false);

    XHarness harness;
    if (!harness.start()) {
        std::fprintf(stderr, "capture bench: no X server: %s\n", qPrintable(harness.errorText()));
        return 1;
    }
    QString error;
    auto platform =
        makeX11Platform(std::make_unique<GioDesktopEntryIndex>(), &error, harness.display());
    if (!platform) {
        std::fprintf(stderr, "capture bench: %s\n", qPrintable(error));
        return 1;
    }
    LayoutEngine engine(platform->platform(), nullptr, SystemClock::instance());

    std::vector<std::unique_ptr<TestClient>> clients;
    // Adds one client per application index in [from, to) and keeps every client in clients, so
    // the first windows stay open for the second measurement. It returns false at the first client
    // that fails.
    auto openApplications = [&](int from, int to) {
        for (int a = from; a < to; ++a) {
            clients.push_back(std::make_unique<TestClient>(harness.environment()));
            if (!clients.back()->start() ||
                !openWindows(harness, *clients.back(), a, windowsPerApplication))
                return false;
        }
        return true;
    };

    // 2 applications of 10 windows give the small case. Indexes 2..19 then add 180 windows, making
    // 200.
    if (!openApplications(0, 2)) {
        std::fprintf(stderr, "capture bench: could not open the windows\n");
        return 1;
    }
    const Figures small = measure(*platform, engine);
    if (!openApplications(2, applications)) {
        std::fprintf(stderr, "capture bench: could not open the windows\n");
        return 1;
    }
    const Figures large = measure(*platform, engine);

    std::printf("capture, %d runs each, Xvfb + openbox, in process\n", runs);
    // apps is passed in because Figures records windows but not applications.
    auto print = [](const Figures& f, int apps) {
        std::printf("  %3zu windows of %2d applications: median %6.2f ms (best %6.2f ms), %llu X "
                    "round trips; medians of its parts: reading the desktop %6.2f ms, the capture "
                    "passes over a desktop already read %6.2f ms\n",
                    f.captured, apps, f.medianMs, f.minMs,
                    static_cast<unsigned long long>(f.roundTrips), f.readMedianMs,
                    f.engineMedianMs);
    };
    print(small, 2);
    print(large, applications);
    std::printf("  target: 200 windows under 20 ms; round trips independent of the window "
                "count\n");
    return 0;
}
