// Capturing and restoring on a private headless KWin (Wayland): how long opening the session
// takes, one frame write until it has landed, and a capture and an apply of N windows of N/2
// applications through the layout engine.
#include "KWinFixture.h"

#include "engine/LayoutEngine.h"
#include "platform/kwin/KWinSession.h"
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

class NoEntries : public DesktopEntryIndex {
public:
    const std::vector<DesktopEntry>& entries() override { return none_; }
    quint64 revision() const override { return 1; }

private:
    std::vector<DesktopEntry> none_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

QRect spot(int i, int shift) {
    return QRect(10 + (i * 97 + shift) % 2200, 10 + (i * 41 + shift) % 500, 201 + (i % 7) * 23,
                 151 + (i % 5) * 19);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LogSink::instance().setEchoToStandardError(false);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const QString missing = KWinFixture::missingPieces();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "KWin bench: %s\n", qPrintable(missing));
        return 1;
    }
    KWinFixture kwin;
    if (!kwin.start()) {
        std::fprintf(stderr, "KWin bench: %s\n", qPrintable(kwin.errorText()));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    OpenedKWinSession opened =
        QCoro::waitFor(startKWinSession(kwin.bus(), std::make_unique<NoEntries>()));
    const double openMs = msSince(timer);
    if (!opened.session) {
        std::fprintf(stderr, "KWin bench: %s\n", qPrintable(opened.error));
        return 1;
    }
    KWinWindowSystem& windows = opened.session->windows();
    for (int i = 0; i < count; ++i)
        kwin.openWindow(QStringLiteral("org.example.Bench%1").arg(i / 2), QSize(300, 200),
                        QStringLiteral("Bench %1").arg(i));
    if (!QTest::qWaitFor([&] { return int(windows.model().windows().size()) == count; }, 30000)) {
        std::fprintf(stderr, "KWin bench: the windows did not all appear\n");
        return 1;
    }
    std::vector<WindowId> ids;
    for (const KWinWindow* w : windows.model().windows())
        ids.push_back(w->id);

    std::vector<double> frameWrites;
    for (int i = 0; i < count; ++i) {
        timer.restart();
        QCoro::waitFor(windows.setWindowFrame(ids[size_t(i)], spot(i, 0)));
        frameWrites.push_back(msSince(timer));
    }

    ManualClock clock{QDateTime::currentDateTimeUtc()};
    Platform platform{&windows, nullptr, &opened.session->screens(), &opened.session->trust(),
                      &opened.session->hotkeys()};
    LayoutEngine engine(platform, nullptr, clock);
    std::vector<double> captures;
    std::optional<Layout> layout;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        layout = engine.captureCurrentLayout(QStringLiteral("Bench"), QStringLiteral("gauge"));
        captures.push_back(msSince(timer));
    }
    std::vector<double> applies;
    int exact = 0;
    for (int run = 0; run < 3; ++run) {
        for (int i = 0; i < count; ++i)
            QCoro::waitFor(windows.setWindowFrame(ids[size_t(i)], spot(i, 300 + run * 50)));
        timer.restart();
        QCoro::waitFor(engine.applyLayout(*layout, false));
        applies.push_back(msSince(timer));
        exact = 0;
        for (int i = 0; i < count; ++i)
            if (QRectF(*windows.windowPosition(ids[size_t(i)]).value,
                       *windows.windowSize(ids[size_t(i)]).value) == QRectF(spot(i, 0)))
                ++exact;
    }
    std::printf("KWin 5.27 headless, %d windows of %d applications\n", count, (count + 1) / 2);
    std::printf("open session (script loaded, first report): %.1f ms\n", openMs);
    std::printf("one frame write until landed: median %.1f ms\n", median(frameWrites));
    std::printf("capture through the engine: median %.2f ms (5 runs)\n", median(captures));
    std::printf("apply after a scramble: median %.1f ms (3 runs), %d/%d exact\n", median(applies),
                exact, count);
    return 0;
}
