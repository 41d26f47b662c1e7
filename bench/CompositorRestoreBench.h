// The body of a capture-and-restore bench on a private headless compositor that Tavorin drives
// through its own script or extension: how long opening the session takes, one frame write
// until it has landed, and a capture and an apply of N windows of N/2 applications through
// the layout engine.
#pragma once

#include "engine/LayoutEngine.h"
#include "platform/xdg/DesktopEntryIndex.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QRect>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace tavorin::bench {

struct CompositorRestoreBench {
    const char* failurePrefix; // starts each line on standard error
    const char* heading;       // the compositor, first line of the results
    const char* opening;       // what opening the session waits for
    int appearTimeoutMs;       // for all N windows to be reported
    // Where window i goes; shift moves it elsewhere, inside what the compositor keeps.
    QRect (*spot)(int i, int shift);
    // Tells each frame the last apply missed and the engine's placed and not-placed counts.
    bool tellMisses;
};

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// `Fixture` runs the compositor; `startSession(bus, entries)` opens Tavorin's session on it.
template <class Fixture, class StartSession>
int runCompositorRestoreBench(int argc, char** argv, const CompositorRestoreBench& bench,
                              StartSession startSession) {
    QCoreApplication app(argc, argv);
    LogSink::instance().setEchoToStandardError(false);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const QString missing = Fixture::missingPieces();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", bench.failurePrefix, qPrintable(missing));
        return 1;
    }
    Fixture compositor;
    if (!compositor.start()) {
        std::fprintf(stderr, "%s: %s\n", bench.failurePrefix, qPrintable(compositor.errorText()));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    auto opened = QCoro::waitFor(startSession(
        compositor.bus(), std::make_unique<FixedDesktopEntryIndex>(std::vector<DesktopEntry>{})));
    const double openMs = msSince(timer);
    if (!opened.session) {
        std::fprintf(stderr, "%s: %s\n", bench.failurePrefix, qPrintable(opened.error));
        return 1;
    }
    auto& windows = opened.session->windows();
    for (int i = 0; i < count; ++i)
        compositor.openWindow(QStringLiteral("org.example.Bench%1").arg(i / 2), QSize(300, 200),
                              QStringLiteral("Bench %1").arg(i));
    if (!QTest::qWaitFor([&] { return int(windows.model().windows().size()) == count; },
                         bench.appearTimeoutMs)) {
        std::fprintf(stderr, "%s: the windows did not all appear\n", bench.failurePrefix);
        return 1;
    }
    std::vector<WindowId> ids;
    for (const auto* w : windows.model().windows())
        ids.push_back(w->id);

    std::vector<double> frameWrites;
    for (int i = 0; i < count; ++i) {
        timer.restart();
        QCoro::waitFor(windows.setWindowFrame(ids[size_t(i)], bench.spot(i, 0)));
        frameWrites.push_back(msSince(timer));
    }

    ManualClock clock{QDateTime::currentDateTimeUtc()};
    LayoutEngine engine(opened.session->platform(), nullptr, clock);
    std::vector<double> captures;
    std::optional<Layout> layout;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        layout = engine.captureCurrentLayout(QStringLiteral("Bench"), QStringLiteral("gauge"));
        captures.push_back(msSince(timer));
    }
    std::vector<double> applies;
    int exact = 0;
    ApplySummary summary;
    for (int run = 0; run < 3; ++run) {
        for (int i = 0; i < count; ++i)
            QCoro::waitFor(windows.setWindowFrame(ids[size_t(i)], bench.spot(i, 300 + run * 50)));
        timer.restart();
        QCoro::waitFor(engine.applyLayout(*layout, false, bench.tellMisses ? &summary : nullptr));
        applies.push_back(msSince(timer));
        exact = 0;
        for (int i = 0; i < count; ++i) {
            const QRectF landed(*windows.windowPosition(ids[size_t(i)]).value,
                                *windows.windowSize(ids[size_t(i)]).value);
            const QRect saved = bench.spot(i, 0);
            if (landed == QRectF(saved))
                ++exact;
            else if (bench.tellMisses && run == 2)
                std::printf("not exact: Bench %d at %g,%g %gx%g, saved at %d,%d %dx%d\n", i,
                            landed.x(), landed.y(), landed.width(), landed.height(), saved.x(),
                            saved.y(), saved.width(), saved.height());
        }
    }
    std::printf("%s, %d windows of %d applications\n", bench.heading, count, (count + 1) / 2);
    std::printf("open session (%s): %.1f ms\n", bench.opening, openMs);
    std::printf("one frame write until landed: median %.1f ms\n", median(frameWrites));
    std::printf("capture through the engine: median %.2f ms (5 runs)\n", median(captures));
    if (bench.tellMisses)
        std::printf("apply after a scramble: median %.1f ms (3 runs), %d/%d exact, %d placed, "
                    "%d not placed\n",
                    median(applies), exact, count, summary.placed, summary.notPlaced);
    else
        std::printf("apply after a scramble: median %.1f ms (3 runs), %d/%d exact\n",
                    median(applies), exact, count);
    return 0;
}

} // namespace tavorin::bench
