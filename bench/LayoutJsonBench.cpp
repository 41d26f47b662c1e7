// Decoding and encoding a document of 1,000 layouts of 20 windows each. Prints the median of
// several runs; the aim is under 20 ms for decoding (a SIMD JSON parser takes about 4 ms to
// parse such a document), under 100 ms for encoding. The checked reader, which reads documents
// the direct reader leaves to it, is timed beside it.
#include "model/LayoutJson.h"

#include <QElapsedTimer>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavorin;

namespace {

// Builds 1,000 layouts in memory and encodes them once as the reference document. Over 9
// repetitions it then times decodeLayouts, decodeLayoutsChecked and encodeLayouts on that
// document, in both wall time and thread CPU time. Each repetition also checks the results: the
// direct decode must return every layout, the checked decode must equal it, and re-encoding must
// reproduce the same bytes. Any difference ends the bench with status 1. Medians are printed both
// as readable lines and as key=value rows.
constexpr int layoutCount = 1000;
constexpr int windowsPerLayout = 20;
// Nine runs give a single middle value: index 4 after sorting.
constexpr int repetitions = 9;

std::vector<Layout> makeLayouts() {
    std::vector<Layout> layouts;
    layouts.reserve(layoutCount);
    for (int i = 0; i < layoutCount; ++i) {
        Layout l;
        l.id = QUuid::createUuid();
        l.name = QStringLiteral("Layout %1").arg(i);
        l.icon = QStringLiteral("rectangle.split.2x1");
        // Only every third layout gets a hotkey, so the document holds layouts with and without
        // one. For i = 12 the hotkey is "Ctrl+Shift+2" with key code 18 + 2 = 20.
        if (i % 3 == 0) {
            l.hotkey = QStringLiteral("Ctrl+Shift+%1").arg(i % 10);
            l.hotkeyModifiers = 0x40000 | 0x20000;
            l.hotkeyKeyCode = quint16(18 + i % 10);
        }
        // Timestamps carry fractional seconds: for i = 2, createdAt is 786007200.246912 and
        // updatedAt is half a second later.
        l.createdAt = {786000000.0 + i * 3600.123456};
        l.updatedAt = {l.createdAt.secondsSinceReference + 0.5};
        l.monitorConfig.displayCount = 2;
        l.monitorConfig.displayIds = {1, 2};
        l.monitorConfig.description = QStringLiteral("DELL U2720Q + Built-in Display");
        l.monitorConfig.displayResolutions = {{{2560, 1440}, {1920, 1200}}};
        l.monitorConfig.displayNames =
            QStringList{QStringLiteral("DELL U2720Q"), QStringLiteral("Built-in Display")};
        for (int w = 0; w < windowsPerLayout; ++w) {
            WindowInfo info;
            info.id = QUuid::createUuid();
            // w % 7 cycles through seven applications, and w / 7 numbers the pass, so w = 15 is
            // App 1 with windowIndex 2.
            info.appBundleId = QStringLiteral("org.example.App%1").arg(w % 7);
            info.appName = QStringLiteral("App %1").arg(w % 7);
            info.windowTitle = QStringLiteral("Document %1 - App %2").arg(w).arg(w % 7);
            info.frame = QRectF(w * 37.5, w * 21.25, 800 + w, 600 - w);
            info.displayId = quint32(1 + w % 2);
            info.windowIndex = w / 7;
            info.zIndex = w;
            // Windows 0, 9 and 18 are minimized, and 0, 5, 10 and 15 are marked as on another
            // space.
            info.isMinimized = w % 9 == 0;
            if (w % 5 == 0)
                info.isOtherSpace = true;
            l.windows.push_back(info);
        }
        // Every fourth layout, starting with the first, carries an excluded application.
        if (i % 4 == 0)
            l.excludedAppBundleIds = QSet<QString>{QStringLiteral("org.example.App3")};
        layouts.push_back(std::move(l));
    }
    return layouts;
}

// CPU time of this thread: on a busy shared machine it moves far less than wall time.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    const std::vector<Layout> layouts = makeLayouts();
    const LayoutsEncoding document = encodeLayouts(layouts);
    if (!document.ok) {
        std::fprintf(stderr, "encoding failed: %s\n", qPrintable(document.error));
        return 1;
    }

    std::vector<double> decodeMs, encodeMs, decodeCpuMs, encodeCpuMs, checkedMs, checkedCpuMs;
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        // CPU time is sampled right around the call, next to the wall timer, so both cover the
        // same work.
        double cpu = threadCpuMs();
        const LayoutsDecoding decoded = decodeLayouts(document.bytes);
        decodeCpuMs.push_back(threadCpuMs() - cpu);
        decodeMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The size check catches a decode that reports ok but returns fewer layouts than were
        // encoded.
        if (!decoded.ok || decoded.layouts.size() != layouts.size()) {
            std::fprintf(stderr, "decoding failed: %s\n", qPrintable(decoded.error));
            return 1;
        }

        timer.restart();
        cpu = threadCpuMs();
        const LayoutsDecoding checked = decodeLayoutsChecked(document.bytes);
        checkedCpuMs.push_back(threadCpuMs() - cpu);
        checkedMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Compares whole layout vectors, so any field read differently by the two readers stops
        // the bench.
        if (!checked.ok || checked.layouts != decoded.layouts) {
            std::fprintf(stderr, "the two ways read differently: %s\n", qPrintable(checked.error));
            return 1;
        }

        timer.restart();
        cpu = threadCpuMs();
        const LayoutsEncoding encoded = encodeLayouts(layouts);
        encodeCpuMs.push_back(threadCpuMs() - cpu);
        encodeMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Re-encoding the same layouts must give the reference bytes exactly; otherwise the bench
        // stops.
        if (encoded.bytes != document.bytes) {
            std::fprintf(stderr, "encoding is not stable\n");
            return 1;
        }
    }

    std::printf("layouts document: %d layouts x %d windows, %.1f MB\n", layoutCount,
                windowsPerLayout, double(document.bytes.size()) / 1e6);
    const auto report = [](const char* what, const std::vector<double>& wall,
                           const std::vector<double>& cpu) {
        // The minimum is printed beside the median as the least disturbed run.
        std::printf("%s: median %.1f ms (min %.1f), CPU median %.1f ms, over %d runs\n", what,
                    median(wall), *std::min_element(wall.begin(), wall.end()), median(cpu),
                    repetitions);
    };
    report("decode", decodeMs, decodeCpuMs);
    report("decode the checked way", checkedMs, checkedCpuMs);
    report("encode", encodeMs, encodeCpuMs);
    // Machine-readable rows: decoding carries the checked reader as its peer, and limit_ms holds
    // the 20 ms and 100 ms aims.
    std::printf("row=decode-%dx%d wall_ms=%.1f cpu_ms=%.1f limit_ms=20 peer=checked-reader "
                "peer_wall_ms=%.1f peer_cpu_ms=%.1f\n",
                layoutCount, windowsPerLayout, median(decodeMs), median(decodeCpuMs),
                median(checkedMs), median(checkedCpuMs));
    std::printf("row=encode-%dx%d wall_ms=%.1f cpu_ms=%.1f limit_ms=100\n", layoutCount,
                windowsPerLayout, median(encodeMs), median(encodeCpuMs));
    return 0;
}
