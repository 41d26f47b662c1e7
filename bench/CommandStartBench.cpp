// The command line as a user feels it: whole `tavorin` processes against wmctrl's on a private
// Xvfb + openbox, first with 20 windows, then with 200. Runs alternate between the two
// programs and each row prints medians of wall time, CPU time (user + system) and peak memory.
//   bench_command_start [RUNS] [TAVORIN]   (default: 15 runs of this build's `tavorin`)
#include "TestClient.h"
#include "XHarness.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Spawns the tavorin binary and wmctrl as whole processes, with the private desktop's environment,
// and compares wall time, CPU time and peak memory. main first times `--version` for both. It then
// adds test client processes in two steps, 2 and then 18 more applications (20 and then 200
// windows), and times the window listing command of each program after each step. runOnce spawns
// one process with standard output sent to /dev/null and reaps it with wait4. printRow warms each
// command up, alternates the two and prints medians both as a table and as a key=value line. The
// clients vector in main keeps every client alive across both steps.
constexpr int windowsPerApplication = 10;

// ok stays false unless the process was spawned, reaped and exited with status 0. A failed spawn
// or wait returns all zeros.
struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMb = 0;
    bool ok = false;
};

// Takes the vector by value, so sorting leaves the caller's vector alone. It needs at least one
// value, which main's clamp of runs to 1 or more ensures. With an even count it returns the upper
// middle value, for example index 2 of 4.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CLOCK_MONOTONIC keeps wall times from being moved by changes to the system clock.
double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One process, its output thrown away; wait4() gives its own CPU time and peak memory, which
// a loaded machine disturbs less than the wall time.
Run runOnce(const QStringList& command, const std::vector<QByteArray>& environment) {
    // argv points into these QByteArrays, which are all filled before any pointer is taken, so the
    // pointers stay valid until the spawn.
    std::vector<QByteArray> arguments;
    for (const QString& argument : command)
        arguments.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const QByteArray& entry : environment)
        envp.push_back(const_cast<char*>(entry.constData()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; standard error still reaches the terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    // The start time is taken before the spawn, so wall time includes creating and loading the
    // process.
    const double start = nowMs();
    pid_t pid = 0;
    // posix_spawnp searches PATH, which lets wmctrl be named without a directory.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = nowMs() - start;
    const auto ms = [](const timeval& time) {
        return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
    };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    // ru_maxrss is in kilobytes on Linux, so 20480 becomes 20.0 MB.
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    // A death by signal or a nonzero exit code sets ok to false, and printRow then stops the whole
    // bench.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

struct Row {
    QString what;
    QStringList ours;
    QStringList peer;
};

// Alternating runs after one warm-up each; false when a run fails.
bool printRow(const Row& row, const std::vector<QByteArray>& environment, int runs) {
    // Warm-up results are discarded, so the costs of a first start stay out of the medians.
    runOnce(row.ours, environment);
    runOnce(row.peer, environment);
    std::vector<double> oursWall, oursCpu, oursPeak, peerWall, peerCpu, peerPeak;
    // Running one of each per iteration spreads any drift in machine load over both programs.
    for (int i = 0; i < runs; ++i) {
        const Run ours = runOnce(row.ours, environment);
        const Run peer = runOnce(row.peer, environment);
        if (!ours.ok || !peer.ok) {
            printf("%s: a run failed (tavorin %d, wmctrl %d)\n", qPrintable(row.what), ours.ok,
                   peer.ok);
            return false;
        }
        oursWall.push_back(ours.wallMs);
        oursCpu.push_back(ours.cpuMs);
        oursPeak.push_back(ours.peakMb);
        peerWall.push_back(peer.wallMs);
        peerCpu.push_back(peer.cpuMs);
        peerPeak.push_back(peer.peakMb);
    }
    const auto line = [&](const char* measure, double ours, double peer, const char* unit) {
        // The ratio is ours / peer: 12.0 ms against 8.0 ms prints 1.50, so values above 1 mean
        // tavorin took more.
        printf("%-28s %-8s | %8.1f %-2s | %8.1f %-2s | %5.2f\n", qPrintable(row.what), measure,
               ours, unit, peer, unit, ours / peer);
    };
    line("wall", median(oursWall), median(peerWall), "ms");
    line("cpu", median(oursCpu), median(peerCpu), "ms");
    line("peak", median(oursPeak), median(peerPeak), "MB");
    // For bench/compare.sh.
    QString name = row.what;
    // "windows, 20 windows" becomes "windows-20-windows", giving the key
    // row=command-windows-20-windows.
    name.replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','));
    printf("row=command-%s wall_ms=%.1f cpu_ms=%.1f peak_mb=%.1f peer=%s peer_wall_ms=%.1f "
           "peer_cpu_ms=%.1f peer_peak_mb=%.1f\n",
           qPrintable(name), median(oursWall), median(oursCpu), median(oursPeak),
           qPrintable(row.peer.front()), median(peerWall), median(peerCpu), median(peerPeak));
    fflush(stdout);
    return true;
}

// Adds `applications` clients of ten windows each and waits until openbox manages them all.
bool addWindows(XHarness& harness, std::vector<std::unique_ptr<ChildProcess>>& clients,
                int applications) {
    // Indexes continue from the existing client count, so class names stay distinct across calls;
    // the second call, made with 2 clients, uses 2..19.
    const int first = int(clients.size());
    for (int a = first; a < first + applications; ++a) {
        QStringList arguments;
        for (int w = 0; w < windowsPerApplication; ++w) {
            ClientWindowSpec spec;
            spec.title = QStringLiteral("Bench %1 window %2").arg(a).arg(w);
            spec.className = QStringLiteral("BenchApp%1").arg(a);
            spec.instance = spec.className.toLower();
            // Stacks each application's windows diagonally. For a = 3 and w = 2 this gives 43,33
            // at 303x202.
            spec.geometry = QRect(20 * w + a, 15 * w + a, 300 + a, 200 + w);
            // Each window goes to the client as one --window argument holding its spec as compact
            // JSON, so a single client process opens all ten.
            arguments << QStringLiteral("--window")
                      << QString::fromUtf8(
                             QJsonDocument(spec.toJson()).toJson(QJsonDocument::Compact));
        }
        auto client = std::make_unique<ChildProcess>();
        client->start(testClientPath(), arguments, harness.environment());
        clients.push_back(std::move(client));
    }
    // Counts every client so far, not only the new ones, because clientList is the whole managed
    // list. The wait gives up after 60000 ms.
    const size_t total = clients.size() * windowsPerApplication;
    return waitUntil([&] { return harness.clientList().size() == total; }, 60000);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A non-numeric argument reads as 0 and is raised to 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    XHarness harness;
    if (!harness.start()) {
        fprintf(stderr, "cannot start the desktop: %s\n", qPrintable(harness.errorText()));
        return 1;
    }
    std::vector<QByteArray> environment;
    // The environment is converted once and reused for every spawn.
    for (const QString& entry : harness.environment().toStringList())
        environment.push_back(entry.toLocal8Bit());

    const QString tavorin =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(TAVORIN_BINARY_PATH);
    const QString wmctrl = QStringLiteral("wmctrl");
    printf("%s\nmedians of %d alternating runs on Xvfb + openbox\n", qPrintable(tavorin), runs);
    printf("%-37s | %11s | %11s | %5s\n", "what", "tavorin", "wmctrl", "ratio");
    if (!printRow({QStringLiteral("--version"),
                   {tavorin, QStringLiteral("--version")},
                   {wmctrl, QStringLiteral("--version")}},
                  environment, runs))
        return 1;
    std::vector<std::unique_ptr<ChildProcess>> clients;
    // Adds 2 and then 18 applications, so the rows cover 20 and then 200 windows.
    for (const int applications : {2, 18}) {
        if (!addWindows(harness, clients, applications)) {
            fprintf(stderr, "openbox did not manage every window\n");
            return 1;
        }
        // The label uses the count the server reports rather than the count requested.
        const QString what = QStringLiteral("windows, %1 windows").arg(harness.clientList().size());
        if (!printRow(
                {what, {tavorin, QStringLiteral("windows")}, {wmctrl, QStringLiteral("-lGpx")}},
                environment, runs))
            return 1;
    }
    // exec() keeps the spawning process's high-water mark in the child's figure.
    rusage own{};
    getrusage(RUSAGE_SELF, &own);
    printf("peak memory at or below %.1f MB (this bench's own) reads as that figure\n",
           double(own.ru_maxrss) / 1024.0);
    return 0;
}
