// What an imported file can make the interface carry: 10,000 layouts in the popup and the quick
// switcher, and layouts whose application names and display description run to 100 KB with a
// right-to-left override in them. Prints the time to the first drawn frame, scrolling and
// typing figures and the process's resident memory; asserts nothing.
#include "InterfaceBench.h"

#include "model/LayoutJson.h"
#include "store/AppState.h"
#include "ui/PopupWindow.h"
#include "ui/QuickSwitcherManager.h"
#include "ui/QuickSwitcherViewState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Resident memory of this process in MiB.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double worst(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

void popupFigures(const char* what, UiFixture& ui, double before) {
    PopupWindow popup(*ui.models);
    const double first = timeToFrame(popup, [&] { popup.showAt(QRect(800, 0, 24, 24)); });
    auto* list = popup.rootObject()->findChild<QQuickItem*>(QStringLiteral("layoutList"));
    std::vector<double> frames;
    std::vector<double> resident;
    // Down to the end and back up, twice: every row is built and dropped on the way, so the
    // memory after the second pass shows whether it keeps growing.
    for (int pass = 0; pass < 2 && list; ++pass) {
        const double end =
            list->property("contentHeight").toDouble() - list->property("height").toDouble();
        const double step = std::max(60.0, end / 200);
        // The application's event loop deletes the rows dropped on the way; without one
        // running here they would wait for it.
        const auto scrollTo = [&](double y) {
            frames.push_back(timeToFrame(popup, [&] { list->setProperty("contentY", y); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        for (double y = 0; y <= end; y += step)
            scrollTo(y);
        for (double y = end; y >= 0; y -= step)
            scrollTo(y);
        resident.push_back(residentMiB());
    }
    std::printf("popup, %s: first frame %.1f ms; scrolling %zu steps median %.1f ms, worst "
                "%.1f ms; resident %.0f MiB before the popup, %.0f MiB after one pass down "
                "and up, %.0f MiB after two\n",
                what, first, frames.size(), frames.empty() ? 0 : median(frames),
                frames.empty() ? 0 : worst(frames), before, resident.empty() ? 0 : resident[0],
                resident.size() < 2 ? 0 : resident[1]);
}

void switcherFigures(const char* what, UiFixture& ui) {
    QuickSwitcherManager switcher(*ui.models);
    QElapsedTimer timer;
    timer.start();
    switcher.prepare();
    const double prepared = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    switcher.show();
    timeToFrame(*switcher.panel(), [] {});
    const double shown = double(timer.nsecsElapsed()) / 1e6;
    std::vector<double> keys;
    const QString word = QStringLiteral("reading 99");
    for (qsizetype i = 1; i <= word.size(); ++i) {
        keys.push_back(timeToFrame(*switcher.panel(),
                                   [&] { switcher.viewState()->setSearchText(word.left(i)); }));
    }
    std::printf("switcher, %s: prepared in %.1f ms, shown %.1f ms; keystroke to frame median "
                "%.1f ms, worst %.1f ms; resident %.0f MiB\n",
                what, prepared, shown, median(keys), worst(keys), residentMiB());
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    // Figures so far are kept should a later step fail.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("resident at start %.0f MiB\n", residentMiB());

    {
        QElapsedTimer loading;
        loading.start();
        UiFixture ui(manyLayouts(10000));
        std::printf("10,000 layouts loaded with the interface's models in %.0f ms\n",
                    double(loading.nsecsElapsed()) / 1e6);
        const double before = residentMiB();
        popupFigures("10,000 layouts", ui, before);
        switcherFigures("10,000 layouts", ui);
    }
    {
        // The same 10,000 imported while the popup and the switcher are open.
        UiFixture ui(threeLayouts());
        PopupWindow popup(*ui.models);
        timeToFrame(popup, [&] { popup.showAt(QRect(800, 0, 24, 24)); });
        QuickSwitcherManager switcher(*ui.models);
        switcher.prepare();
        const QByteArray document = encodeLayouts(manyLayouts(10000)).bytes;
        const double imported = timeToFrame(popup, [&] {
            const LayoutsImport result = ui.store().importLayouts(document);
            if (!result.ok)
                std::printf("import failed: %s\n", qPrintable(result.error));
        });
        std::printf("importing 10,000 layouts (%.1f MB) with the popup and the switcher open: "
                    "%.0f ms to the next frame; resident %.0f MiB\n",
                    double(document.size()) / 1e6, imported, residentMiB());
    }
    {
        // Within the 256-character name limit, the rest of a layout is unbounded text.
        std::vector<Layout> layouts = manyLayouts(20);
        const QString override = QStringLiteral("\u202e");
        for (Layout& layout : layouts) {
            layout.name = override + layout.name.repeated(1 + 200 / layout.name.size()).left(250);
            for (WindowInfo& window : layout.windows)
                window.appName = override + window.appName.repeated(100 * 1024 / 8);
            layout.monitorConfig.description = override + QString(100 * 1024, u'd');
        }
        UiFixture ui(layouts);
        const double before = residentMiB();
        popupFigures("20 layouts with 100 KB names", ui, before);
        PopupWindow popup(*ui.models);
        timeToFrame(popup, [&] { popup.showAt(QRect(800, 0, 24, 24)); });
        std::vector<double> expanding;
        for (int row = 0; row < 5; ++row) {
            std::vector<QQuickItem*> headers;
            const auto collect = [&](const auto& self, QQuickItem* item) -> void {
                if (item->objectName() == QStringLiteral("cardHeader") && item->isVisible())
                    headers.push_back(item);
                for (QQuickItem* child : item->childItems())
                    self(self, child);
            };
            collect(collect, popup.contentItem());
            if (size_t(row) >= headers.size())
                break;
            QQuickItem* header = headers[size_t(row)];
            expanding.push_back(timeToFrame(popup, [&] {
                QMetaObject::invokeMethod(header->parentItem()->parentItem(), "toggleExpanded");
            }));
        }
        if (!expanding.empty())
            std::printf("expanding a card of 100 KB names: median %.1f ms, worst %.1f ms\n",
                        median(expanding), worst(expanding));
        switcherFigures("20 layouts with 100 KB names", ui);
    }
    return 0;
}
