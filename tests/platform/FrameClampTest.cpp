// What the window system is asked for, whatever frame a layout holds: a size within the
// screens, an origin that still overlaps them, and no arithmetic beyond an int.
#include "platform/FrameClamp.h"

#include <QTest>

#include <limits>

using namespace tavorin;

class FrameClampTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clampsToTheScreens_data() {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QRect>("asked");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Two screens side by side, the second one to the right, root coordinates.
        QTest::newRow("inside stays")
            << QRectF(100.4, 200.6, 640, 480) << QRect(100, 201, 640, 480);
        QTest::newRow("hanging off an edge stays")
            << QRectF(-300, 900, 640, 480) << QRect(-300, 900, 640, 480);
        QTest::newRow("beyond 16 bits")
            << QRectF(40000, 40000, 70000, 70000) << QRect(3839, 1079, 3840, 1080);
        QTest::newRow("1e308") << QRectF(1e308, -1e308, 1e308, 1e308)
                               << QRect(3839, -1079, 3840, 1080);
        QTest::newRow("32-bit extremes") << QRectF(-2147483648.0, 2147483647.0, 2147483647.0, 800)
                                         << QRect(-3839, 1079, 3840, 800);
        QTest::newRow("zero and negative sizes") << QRectF(10, 10, 0, -50) << QRect(10, 10, 1, 1);
        QTest::newRow("not finite") << QRectF(nan, inf, nan, -inf) << QRect(0, 0, 3840, 1080);
    }
    void clampsToTheScreens() {
        QFETCH(QRectF, frame);
        QTEST(clampFrameToExtent(frame, QRect(0, 0, 3840, 1080)), "asked");
    }
};

QTEST_GUILESS_MAIN(FrameClampTest)
#include "FrameClampTest.moc"
