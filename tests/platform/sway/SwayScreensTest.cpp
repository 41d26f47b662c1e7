// Screens, display changes and the trust probe on a real headless sway.
#include "SwayHarness.h"

#include "platform/sway/SwayDisplayEvents.h"
#include "platform/sway/SwayScreenSource.h"
#include "platform/sway/SwayTrustProbe.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

class SwayScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SwayHarness> harness_;
    std::unique_ptr<SwayIpc> ipc_;

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = SwayHarness::missingPrograms(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("sway tests skipped, ") + missing));
        harness_ = std::make_unique<SwayHarness>();
        QVERIFY2(harness_->start(), qPrintable(harness_->errorText()));
        ipc_ = std::make_unique<SwayIpc>(harness_->socketPath());
        QVERIFY(ipc_->open());
    }
    void cleanupTestCase() {
        ipc_.reset();
        harness_.reset();
    }

    // Logical frames in bottom-left space, the output at the origin first; the scaled output
    // (1920 x 1080) is half its mode's size.
    void screensInBottomLeftSpace() {
        SwayScreenSource source(*ipc_);
        const std::vector<Screen> screens = source.screens();
        QCOMPARE(screens.size(), size_t(2));
        QCOMPARE(screens[0].name, QStringLiteral("HEADLESS-1"));
        QCOMPARE(screens[0].frame, QRectF(0, 0, 1280, 720));
        QCOMPARE(screens[1].name, QStringLiteral("HEADLESS-2"));
        QCOMPARE(screens[1].frame, QRectF(1280, 180, 960, 540));
        QCOMPARE(screens[0].number, swayOutputNumber(QStringLiteral("HEADLESS-1")));
        QVERIFY(screens[0].number != screens[1].number);
        QVERIFY(!screens[0].builtIn);
    }

    void outputChangesAreReported() {
        SwayDisplayEvents events(*ipc_);
        QCOMPARE(events.registerReconfigurationCallback(), 0);
        QSignalSpy reports(&events, &DisplayEvents::displayReconfigured);
        QSignalSpy parameters(&events, &DisplayEvents::screenParametersChanged);
        const auto waitFor = [&](quint32 number, quint32 flags) {
            return QTest::qWaitFor([&] {
                for (const QList<QVariant>& report : reports)
                    if (report[0].toUInt() == number && report[1].toUInt() == flags)
                        return true;
                return false;
            });
        };
        const quint32 third = swayOutputNumber(QStringLiteral("HEADLESS-3"));
        QVERIFY(harness_->command(QStringLiteral("create_output")));
        QVERIFY(waitFor(third, DisplayEvents::Added));
        QVERIFY(!parameters.isEmpty());
        // Sway 1.7 tells of no other output change: the next event of any kind reports it.
        // (Its headless outputs cannot be disabled or unplugged, so removal is not shown here.)
        QVERIFY(harness_->command(QStringLiteral("output HEADLESS-2 pos 1280 100")));
        if (!ipc_->hasOutputEvents())
            events.refresh();
        QVERIFY(waitFor(swayOutputNumber(QStringLiteral("HEADLESS-2")), DisplayEvents::Moved));
    }

    void trustFollowsTheSocket() {
        QVERIFY(SwayTrustProbe(harness_->socketPath()).canManageWindows());
        QVERIFY(!SwayTrustProbe(harness_->runtimeDir() + QStringLiteral("/nothing.sock"))
                     .canManageWindows());
        QVERIFY(!SwayTrustProbe(QString()).canManageWindows());
    }
};

QTEST_GUILESS_MAIN(SwayScreensTest)
#include "SwayScreensTest.moc"
