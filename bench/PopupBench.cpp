// The popup's drawing figures, in-process with the software renderer: how long the first and
// later openings take from the request to the drawn frame (50 layouts), and how long each
// frame takes while a list of 200 layouts scrolls. Prints figures; asserts nothing.
#include "InterfaceBench.h"

#include "ui/PopupWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavorin;
using namespace tavorin::test;

int main(int argc, char** argv) {
    // The offscreen platform is used unless the caller already chose one, so the benchmark runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The graphics API has to be chosen before any QQuickWindow exists, which is why it is set
    // before the application is created.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);

    {
        UiFixture ui(manyLayouts(50));
        std::unique_ptr<PopupWindow> popup;
        // The timer starts before the PopupWindow is built, so `built` covers construction plus
        // the first opening; the printed first figure is the larger of the two.
        QElapsedTimer first;
        first.start();
        popup = std::make_unique<PopupWindow>(*ui.models);
        const double firstMs = timeToFrame(*popup, [&] { popup->showAt(QRect(800, 0, 24, 24)); });
        const double built = double(first.nsecsElapsed()) / 1e6;
        std::vector<double> later;
        for (int i = 0; i < 20; ++i) {
            // Closing before each reopening makes every later figure a full opening rather than a
            // frame of an open popup.
            popup->closePopup();
            later.push_back(timeToFrame(*popup, [&] { popup->showAt(QRect(800, 0, 24, 24)); }));
        }
        std::printf("popup, 50 layouts: first opening %.1f ms (building the interface included), "
                    "later openings median %.1f ms, worst %.1f ms\n",
                    std::max(firstMs, built), median(later),
                    *std::max_element(later.begin(), later.end()));
    }
    {
        UiFixture ui(manyLayouts(200));
        PopupWindow popup(*ui.models);
        // The popup is shown first so the list exists and has its sizes laid out before it is
        // searched for.
        timeToFrame(popup, [&] { popup.showAt(QRect(800, 0, 24, 24)); });
        auto* list = popup.rootObject()->findChild<QQuickItem*>(QStringLiteral("layoutList"));
        if (!list) {
            std::printf("no layout list found\n");
            return 1;
        }
        // This is the largest contentY. For example, a contentHeight of 4000 and a height of 400
        // give 3600, which at 6 px steps measures 601 frames.
        const double end =
            list->property("contentHeight").toDouble() - list->property("height").toDouble();
        std::vector<double> frames;
        for (double y = 0; y <= end; y += 6) {
            frames.push_back(timeToFrame(popup, [&] { list->setProperty("contentY", y); }));
        }
        const auto over =
            std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.0; });
        std::printf("scrolling 200 layouts: %zu frames, median %.2f ms, worst %.2f ms, %ld over "
                    "16 ms\n",
                    frames.size(), median(frames), *std::max_element(frames.begin(), frames.end()),
                    long(over));
    }
    return 0;
}
