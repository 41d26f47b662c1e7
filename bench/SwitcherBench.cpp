// The quick switcher's figures, in-process with the software renderer: from the combination's
// toggle to the panel's first drawn frame with the search field focused (first showing, which
// compiles the panel, and later ones), and for 500 layouts what each keystroke costs: the
// filtering alone and the keystroke to the drawn frame. Prints figures; asserts nothing.
#include "InterfaceBench.h"

#include "ui/LayoutListModel.h"
#include "ui/QuickSwitcherFilter.h"
#include "ui/QuickSwitcherManager.h"
#include "ui/QuickSwitcherViewState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavorin;
using namespace tavorin::test;

namespace {

double worst(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// Milliseconds from the toggle to the first frame of a panel whose field has the focus.
double showToFocusedFrame(QuickSwitcherManager& switcher) {
    QElapsedTimer timer;
    timer.start();
    switcher.show();
    QQuickView* panel = switcher.panel();
    bool swapped = false;
    QObject::connect(panel, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    while (timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QQuickItem* focused = panel->activeFocusItem();
        if (swapped && focused && focused->inherits("QQuickTextField"))
            break;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);

    for (const int count : {50, 500}) {
        UiFixture ui(manyLayouts(count));
        QuickSwitcherManager switcher(*ui.models);
        // As the application does once it has started.
        QElapsedTimer preparing;
        preparing.start();
        switcher.prepare();
        const double prepared = double(preparing.nsecsElapsed()) / 1e6;
        const double first = showToFocusedFrame(switcher);
        std::vector<double> later;
        for (int i = 0; i < 20; ++i) {
            switcher.hide();
            // A person takes longer than this between two presses; the next panel is made
            // meanwhile.
            QTest::qWait(QuickSwitcherManager::prepareDelayMs + 100);
            later.push_back(showToFocusedFrame(switcher));
        }
        std::printf("switcher, %d layouts: toggle to the drawn panel with the field focused: "
                    "first %.1f ms (after %.1f ms of preparing at start), later median %.1f ms, "
                    "worst %.1f ms\n",
                    count, first, prepared, median(later), worst(later));
        if (count != 500)
            continue;

        // Each keystroke of "meetings 4", then erasing it again.
        const QString word = QStringLiteral("meetings 4");
        std::vector<QString> searches;
        for (qsizetype i = 1; i <= word.size(); ++i)
            searches.push_back(word.left(i));
        for (qsizetype i = word.size() - 1; i >= 0; --i)
            searches.push_back(word.left(i));

        QuickSwitcherFilter filter(*ui.models->layouts());
        std::vector<double> filtering;
        for (int round = 0; round < 5; ++round) {
            for (const QString& search : searches) {
                QElapsedTimer timer;
                timer.start();
                filter.setSearchText(search);
                // The rows are worked out when first asked for.
                (void)filter.rowCount();
                filtering.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        std::printf("filtering 500 layouts per keystroke: median %.3f ms, worst %.3f ms "
                    "(%zu keystrokes)\n",
                    median(filtering), worst(filtering), filtering.size());

        std::vector<double> frames;
        for (const QString& search : searches) {
            frames.push_back(timeToFrame(*switcher.panel(),
                                         [&] { switcher.viewState()->setSearchText(search); }));
        }
        std::printf("keystroke to the drawn list, 500 layouts: median %.1f ms, worst %.1f ms\n",
                    median(frames), worst(frames));
    }
    return 0;
}
