// What the preferences file costs as the saved layouts grow: storing the layouts document (a
// save of the layout store), reading it in a fresh process, reading it again when nothing
// changed, and writing one switch beside it. Each write re-reads under the lock, replaces the
// file and flushes it to disk, so figures depend on the disk. Prints medians of several runs.
#include "model/LayoutJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tavorin;

namespace {

constexpr int windowsPerLayout = 20;
constexpr int repetitions = 9;

std::vector<Layout> makeLayouts(int count) {
    std::vector<Layout> layouts;
    for (int i = 0; i < count; ++i) {
        Layout l;
        l.id = QUuid::createUuid();
        l.name = QStringLiteral("Layout %1").arg(i);
        l.icon = QStringLiteral("rectangle.split.2x1");
        l.createdAt = {786000000.0 + i * 3600.123456};
        l.updatedAt = l.createdAt;
        l.monitorConfig.displayCount = 2;
        l.monitorConfig.displayIds = {1, 2};
        l.monitorConfig.description = QStringLiteral("DP-1 + eDP-1");
        for (int w = 0; w < windowsPerLayout; ++w) {
            WindowInfo info;
            info.id = QUuid::createUuid();
            info.appBundleId = QStringLiteral("org.example.App%1").arg(w % 7);
            info.appName = QStringLiteral("App %1").arg(w % 7);
            info.windowTitle = QStringLiteral("Document %1 - App %2").arg(w).arg(w % 7);
            info.frame = QRectF(w * 37.5, w * 21.25, 800 + w, 600 - w);
            info.displayId = quint32(1 + w % 2);
            info.zIndex = w;
            l.windows.push_back(info);
        }
        layouts.push_back(std::move(l));
    }
    return layouts;
}

double medianMs(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    std::printf("%8s %10s %12s %12s %12s %12s\n", "layouts", "file KiB", "store ms", "fresh read",
                "again read", "switch ms");
    for (int count : {10, 100, 1000}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavorin/preferences.json"));
        const QByteArray document = encodeLayouts(makeLayouts(count)).bytes;
        Preferences prefs(path);
        const double store = medianMs([&] { prefs.setBytes(prefkeys::layouts, document); });
        const double fresh = medianMs([&] {
            Preferences reader(path);
            if (reader.bytes(prefkeys::layouts)->size() != document.size())
                std::abort();
        });
        Preferences reader(path);
        reader.bytes(prefkeys::layouts);
        const double again = medianMs([&] { reader.bytes(prefkeys::layouts); });
        bool flag = false;
        const double toggle =
            medianMs([&] { prefs.setBoolean(prefkeys::autoApplyEnabled, flag = !flag); });
        std::printf("%8d %10lld %12.2f %12.2f %12.3f %12.2f\n", count,
                    QFileInfo(path).size() / 1024, store, fresh, again, toggle);
    }
    return 0;
}
