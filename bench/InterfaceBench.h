// What the interface benchmarks share: many layouts to show, the time from a change to the
// next drawn frame, and the median of a set of timings.
#pragma once

#include "UiFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <algorithm>
#include <functional>
#include <vector>

namespace tavorin::test {

inline std::vector<Layout> manyLayouts(int count) {
    std::vector<Layout> layouts;
    const std::vector<Layout> base = threeLayouts();
    for (int i = 0; i < count; ++i) {
        Layout layout = base[size_t(i % 3)];
        layout.id = QUuid::createUuid();
        layout.name = QStringLiteral("%1 %2").arg(layout.name).arg(i + 1);
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

// Milliseconds from `change` to the next frame drawn.
inline double timeToFrame(QQuickWindow& window, const std::function<void()>& change) {
    bool swapped = false;
    const auto connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    QElapsedTimer timer;
    timer.start();
    change();
    window.requestUpdate();
    while (!swapped && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(connection);
    return double(timer.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace tavorin::test
