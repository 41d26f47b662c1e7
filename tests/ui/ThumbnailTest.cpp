// The layout miniature's geometry: colours per application, bounds, scale, drawing order and
// the two-point minimum.
#include "ui/Thumbnail.h"

#include <QTest>

using namespace tavorin;

namespace {

WindowInfo window(const QString& app, QRectF frame, qint64 z, bool minimized = false) {
    WindowInfo w;
    w.appBundleId = app;
    w.frame = frame;
    w.zIndex = z;
    w.isMinimized = minimized;
    return w;
}

} // namespace

class ThumbnailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingVisibleShowsTheIcon_data() {
        QTest::addColumn<std::vector<WindowInfo>>("windows");
        QTest::newRow("no windows") << std::vector<WindowInfo>{};
        QTest::newRow("all minimised") << std::vector<WindowInfo>{
            window("a", {0, 0, 100, 100}, 0, true), window("b", {10, 10, 100, 100}, 1, true)};
        QTest::newRow("zero sizes") << std::vector<WindowInfo>{window("a", {0, 0, 0, 100}, 0),
                                                               window("b", {0, 0, 100, 0}, 1)};
    }
    void nothingVisibleShowsTheIcon() {
        QFETCH(std::vector<WindowInfo>, windows);
        const ThumbnailPlan plan = planThumbnail(windows, 38);
        QVERIFY(plan.showsIcon);
        QVERIFY(plan.shapes.empty());
    }

    void scalesTheBoundsIntoTheMiddleOfTheFrame() {
        // Bounds 2000 x 1000 from (100, 50): the width limits the scale, (38 - 4) / 2000, and
        // the drawing, 17 high, sits in the middle of the 22.6 the frame offers.
        const ThumbnailPlan plan = planThumbnail(
            {window("a", {100, 50, 1000, 1000}, 0), window("b", {1100, 50, 1000, 500}, 1)}, 38);
        QVERIFY(!plan.showsIcon);
        QCOMPARE(plan.shapes.size(), size_t(2));
        const double scale = 34.0 / 2000.0;
        const double top = 2 + (38 * 0.7 - 4 - 1000 * scale) / 2;
        // Back to front: b (z 1) first, a (z 0) last, on top.
        QCOMPARE(plan.shapes[0].rect, QRectF(1000 * scale + 2, top, 1000 * scale, 500 * scale));
        QCOMPARE(plan.shapes[1].rect, QRectF(2, top, 1000 * scale, 1000 * scale));
    }

    void drawingIsCentredInItsTile_data() {
        QTest::addColumn<std::vector<WindowInfo>>("windows");
        QTest::newRow("tall window") << std::vector<WindowInfo>{window("a", {0, 0, 100, 1000}, 0)};
        QTest::newRow("wide strip") << std::vector<WindowInfo>{window("a", {0, 0, 3000, 200}, 0)};
        QTest::newRow("two portrait windows side by side") << std::vector<WindowInfo>{
            window("a", {500, 0, 300, 900}, 0), window("b", {800, 0, 300, 900}, 1)};
    }
    void drawingIsCentredInItsTile() {
        QFETCH(std::vector<WindowInfo>, windows);
        const ThumbnailPlan plan = planThumbnail(windows, 38);
        QRectF drawn;
        for (const ThumbnailShape& shape : plan.shapes)
            drawn = drawn.united(shape.rect);
        QVERIFY(!drawn.isEmpty());
        // The same room on either side, and the 2-point margin kept on the limiting side.
        QCOMPARE(drawn.left(), 38 - drawn.right());
        QCOMPARE(drawn.top(), 38 * 0.7 - drawn.bottom());
        QVERIFY(qFuzzyCompare(std::min(drawn.left(), drawn.top()), 2.0));
    }

    void heightLimitsTheScaleOfTallArrangements() {
        const ThumbnailPlan plan = planThumbnail({window("a", {0, 0, 100, 1000}, 0)}, 38);
        const double scale = (38 * 0.7 - 4) / 1000.0;
        QCOMPARE(plan.shapes.at(0).rect.height(), 1000 * scale);
    }

    void tinyWindowsAreStillTwoPointsWide() {
        const ThumbnailPlan plan =
            planThumbnail({window("a", {0, 0, 4000, 2000}, 0), window("b", {10, 10, 1, 1}, 1)}, 38);
        QCOMPARE(plan.shapes.at(0).rect.size(), QSizeF(2, 2));
    }

    void coloursFollowApplicationsFromTheFront() {
        std::vector<WindowInfo> windows;
        // Nine applications, front-most first by zIndex; a second window of the first one.
        for (int i = 0; i < 9; ++i)
            windows.push_back(window(QStringLiteral("app%1").arg(i), {i * 10.0, 0, 10, 10}, i));
        windows.push_back(window("app0", {0, 20, 10, 10}, 20));
        // A minimised window still claims a colour in front-to-back order.
        windows.insert(windows.begin(), window("hidden", {0, 0, 10, 10}, -1, true));
        const ThumbnailPlan plan = planThumbnail(windows, 38);
        QCOMPARE(plan.shapes.size(), size_t(10));
        // "hidden" took index 0, so app0 is 1 ... app6 is 7, app7 wraps to 0.
        QCOMPARE(plan.shapes.front().paletteIndex, 1); // app0's second window, z 20, drawn first
        QCOMPARE(plan.shapes.back().paletteIndex, 1);  // app0, z 0, drawn last
        QCOMPARE(plan.shapes[1].paletteIndex, 1);      // app8: the ninth colour wraps
        QCOMPARE(thumbnailColor(8), thumbnailColor(0));
        QCOMPARE(thumbnailColor(2), QColor::fromRgbF(0.3f, 0.75f, 0.4f));
    }

    void equalDepthsKeepTheirSavedOrder() {
        const ThumbnailPlan plan =
            planThumbnail({window("a", {0, 0, 10, 10}, 3), window("b", {20, 0, 10, 10}, 3)}, 38);
        QVERIFY(plan.shapes[0].rect.left() < plan.shapes[1].rect.left());
    }
};

QTEST_GUILESS_MAIN(ThumbnailTest)
#include "ThumbnailTest.moc"
