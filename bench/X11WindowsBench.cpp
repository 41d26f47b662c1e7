// Reading a desktop of 200 windows of 20 applications on a private Xvfb + openbox: the full
// window-list and attribute read in process (time, trips to the server, replies), and the
// whole `tavorin windows` process against `wmctrl -lGpx` on the same desktop.
#include "TestClient.h"
#include "XHarness.h"
#include "platform/x11/X11Platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Twenty applications of ten windows each make the 200 windows that `total` below counts and waits
// for.
constexpr int applications = 20;
constexpr int windowsPerApplication = 10;

// Sorts a copy, so the caller's figures keep their order, and returns the upper middle element
// with no averaging: 30 runs give element 15 of the sorted copy. The vector must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What capture reads: the list, the applications, and every window's attributes.
void readEverything(X11WindowSystem& windows) {
    // Called at the start of every read, so each timed run in main begins from the same call
    // rather than carrying on from the previous read.
    windows.invalidate();
    const auto list = windows.windowList();
    for (const RunningApplication& application : windows.applications()) {
        const auto ids = windows.applicationWindows(application.pid);
        // An application whose window query came back without a value adds no windows, and the
        // read goes on with the next application.
        for (WindowId id : ids.value.value_or(std::vector<WindowId>{})) {
            // The results are dropped; only the cost of asking for title, position, size and
            // minimised state is timed.
            windows.windowTitle(id);
            windows.windowPosition(id);
            windows.windowSize(id);
            windows.windowMinimized(id);
        }
    }
}

// Returns wall-clock milliseconds from start to exit, including process start-up. `ok` is true
// only if the program finished within 30 seconds with exit code zero, so a timeout, a failed start
// or a non-zero exit all report false.
double runProcess(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, bool* ok) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Output goes to the null device, so nothing the program prints has to be collected or counted
    // in the timing.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    *ok = process.waitForFinished(30000) && process.exitCode() == 0;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    XHarness harness;
    if (!harness.start()) {
        fprintf(stderr, "cannot start the desktop: %s\n", qPrintable(harness.errorText()));
        return 1;
    }
    std::vector<std::unique_ptr<ChildProcess>> clients;
    // Each application is one test client process that opens all ten of its windows, each
    // described by a compact JSON spec following a `--window` argument.
    for (int a = 0; a < applications; ++a) {
        QStringList arguments;
        for (int w = 0; w < windowsPerApplication; ++w) {
            ClientWindowSpec spec;
            spec.title = QStringLiteral("Bench %1 window %2").arg(a).arg(w);
            spec.className = QStringLiteral("BenchApp%1").arg(a);
            spec.instance = spec.className.toLower();
            // The offsets keep each window's geometry distinct: application 3, window 2 is placed
            // at (43, 33) with size 303x202.
            spec.geometry = QRect(20 * w + a, 15 * w + a, 300 + a, 200 + w);
            // Only the last window of each application starts minimised, so 20 of the 200 windows
            // have that state.
            spec.minimized = w == windowsPerApplication - 1;
            arguments << QStringLiteral("--window")
                      << QString::fromUtf8(
                             QJsonDocument(spec.toJson()).toJson(QJsonDocument::Compact));
        }
        auto client = std::make_unique<ChildProcess>();
        client->start(testClientPath(), arguments, harness.environment());
        clients.push_back(std::move(client));
    }
    const size_t total = size_t(applications * windowsPerApplication);
    // Waits up to a minute until the harness's client list counts all 200 windows; timing earlier
    // would measure a desktop that is still being built.
    if (!waitUntil([&] { return harness.clientList().size() == total; }, 60000)) {
        fprintf(stderr, "only %zu of %zu windows were managed\n", harness.clientList().size(),
                total);
        return 1;
    }

    QString error;
    auto platform =
        makeX11Platform(std::make_unique<GioDesktopEntryIndex>(), &error, harness.display());
    if (!platform) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    X11WindowSystem& windows = platform->windowSystem();
    readEverything(windows); // warm the desktop-entry index
    std::vector<double> inProcess;
    quint64 trips = 0;
    quint64 replies = 0;
    for (int i = 0; i < 30; ++i) {
        // Counters are reset before each run and `trips` and `replies` are overwritten after it,
        // so the printed figures belong to the last run alone, not to a sum.
        platform->connection().resetCounters();
        QElapsedTimer timer;
        timer.start();
        readEverything(windows);
        inProcess.push_back(double(timer.nsecsElapsed()) / 1e6);
        trips = platform->connection().roundTrips();
        replies = platform->connection().repliesCollected();
    }
    printf("desktop: %zu windows of %d applications on Xvfb + openbox\n", total, applications);
    printf("in process, list + applications + every window's title, frame, minimised:\n");
    printf("  median %.2f ms, best %.2f ms over %zu runs\n", median(inProcess),
           *std::min_element(inProcess.begin(), inProcess.end()), inProcess.size());
    printf("  %llu sequential trips to the server, %llu replies per read\n",
           static_cast<unsigned long long>(trips), static_cast<unsigned long long>(replies));

    // The binary's path is fixed at build time.
    const QString tavorin = QStringLiteral(TAVORIN_BINARY_PATH);
    QProcessEnvironment environment = harness.environment();
    bool ok = false;
    // An untimed first run: if it fails, the subcommand is taken as missing from this build and
    // the benchmark ends with exit code 0 instead of failing.
    runProcess(tavorin, {QStringLiteral("windows")}, environment, &ok);
    if (!ok) {
        printf("whole process: `tavorin windows` is not available in this build; skipped\n");
        return 0;
    }
    std::vector<double> ours;
    std::vector<double> wmctrl;
    // The two programs alternate within each round, so a change in machine load falls on both
    // alike. Any failed run ends the benchmark with exit code 1, because its time would not be
    // comparable.
    for (int i = 0; i < 20; ++i) {
        bool oursOk = false;
        bool wmctrlOk = false;
        ours.push_back(runProcess(tavorin, {QStringLiteral("windows")}, environment, &oursOk));
        wmctrl.push_back(runProcess(QStringLiteral("wmctrl"), {QStringLiteral("-lGpx")},
                                    environment, &wmctrlOk));
        if (!oursOk || !wmctrlOk) {
            printf("a run failed (tavorin %d, wmctrl %d)\n", oursOk, wmctrlOk);
            return 1;
        }
    }
    printf("whole process, alternating, %zu runs each:\n", ours.size());
    printf("  tavorin windows  median %.2f ms, best %.2f ms\n", median(ours),
           *std::min_element(ours.begin(), ours.end()));
    printf("  wmctrl -lGpx     median %.2f ms, best %.2f ms\n", median(wmctrl),
           *std::min_element(wmctrl.begin(), wmctrl.end()));
    // Above 1 means `tavorin windows` is slower: medians of 12 ms and 8 ms give 1.50.
    printf("  ratio tavorin / wmctrl (medians): %.2f\n", median(ours) / median(wmctrl));
    return 0;
}
