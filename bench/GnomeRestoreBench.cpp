// Capturing and restoring on a private headless GNOME Shell through Tavorin's extension: how
// long opening the session takes, one frame write until it has landed, and a capture and an
// apply of N GTK4 windows (Wayland) of N/2 applications through the layout engine.
#include "GnomeShellFixture.h"

#include "engine/LayoutEngine.h"
#include "platform/gnome/GnomeSession.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace tavorin;
using namespace tavorin::test;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Inside the primary monitor below the top bar, or inside the second one: Mutter pulls back
// frames that cross a monitor edge.
QRect spot(int i, int shift) {
    const int x = (i % 2 ? 1290 : 10) + (i * 97 + shift) % 600;
    return QRect(x, 50 + (i * 41 + shift) % 400, 201 + (i % 7) * 23, 151 + (i % 5) * 19);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LogSink::instance().setEchoToStandardError(false);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const QString missing = GnomeShellFixture::missingPieces();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "GNOME bench: %s\n", qPrintable(missing));
        return 1;
    }
    GnomeShellFixture shell;
    if (!shell.start()) {
        std::fprintf(stderr, "GNOME bench: %s\n", qPrintable(shell.errorText()));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    OpenedGnomeSession opened = QCoro::waitFor(startGnomeSession(
        shell.bus(), std::make_unique<FixedDesktopEntryIndex>(std::vector<DesktopEntry>{})));
    const double openMs = msSince(timer);
    if (!opened.session) {
        std::fprintf(stderr, "GNOME bench: %s\n", qPrintable(opened.error));
        return 1;
    }
    GnomeWindowSystem& windows = opened.session->windows();
    for (int i = 0; i < count; ++i)
        shell.openWindow(QStringLiteral("org.example.Bench%1").arg(i / 2), QSize(300, 200),
                         QStringLiteral("Bench %1").arg(i));
    if (!QTest::qWaitFor([&] { return int(windows.model().windows().size()) == count; }, 120000)) {
        std::fprintf(stderr, "GNOME bench: the windows did not all appear\n");
        return 1;
    }
    std::vector<WindowId> ids;
    for (const GnomeWindow* w : windows.model().windows())
        ids.push_back(w->id);

    std::vector<double> frameWrites;
    for (int i = 0; i < count; ++i) {
        timer.restart();
        QCoro::waitFor(windows.setWindowFrame(ids[size_t(i)], spot(i, 0)));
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
            QCoro::waitFor(windows.setWindowFrame(ids[size_t(i)], spot(i, 300 + run * 50)));
        timer.restart();
        QCoro::waitFor(engine.applyLayout(*layout, false, &summary));
        applies.push_back(msSince(timer));
        exact = 0;
        for (int i = 0; i < count; ++i) {
            const QRectF landed(*windows.windowPosition(ids[size_t(i)]).value,
                                *windows.windowSize(ids[size_t(i)]).value);
            if (landed == QRectF(spot(i, 0)))
                ++exact;
            else if (run == 2)
                std::printf("not exact: Bench %d at %g,%g %gx%g, saved at %d,%d %dx%d\n", i,
                            landed.x(), landed.y(), landed.width(), landed.height(), spot(i, 0).x(),
                            spot(i, 0).y(), spot(i, 0).width(), spot(i, 0).height());
        }
    }
    std::printf("GNOME Shell 43 headless, %d windows of %d applications\n", count, (count + 1) / 2);
    std::printf("open session (extension greeted, first state): %.1f ms\n", openMs);
    std::printf("one frame write until landed: median %.1f ms\n", median(frameWrites));
    std::printf("capture through the engine: median %.2f ms (5 runs)\n", median(captures));
    std::printf("apply after a scramble: median %.1f ms (3 runs), %d/%d exact, %d placed, %d not "
                "placed\n",
                median(applies), exact, count, summary.placed, summary.notPlaced);
    return 0;
}
