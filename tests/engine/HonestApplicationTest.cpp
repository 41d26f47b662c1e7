// A run reports only what it did: a window counts as placed once it is read back where it
// was asked to be, applications that could not be launched cost no wait, and the settings
// page's launch switch is followed.
#include "engine/LayoutEngine.h"
#include "platform/sim/SimDesktop.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoroTask>
#include <QTest>

using namespace tavorin;

namespace {

WindowInfo saved(const QString& bundleId, QRectF frame, qint64 zIndex = 0) {
    WindowInfo info;
    info.id = QUuid::createUuid();
    info.appBundleId = bundleId;
    info.appName = bundleId.section(u'.', -1);
    info.windowTitle = QStringLiteral("Main");
    info.frame = frame;
    info.zIndex = zIndex;
    return info;
}

Layout layoutOf(std::vector<WindowInfo> windows) {
    Layout layout;
    layout.id = QUuid::createUuid();
    layout.name = QStringLiteral("Work");
    layout.windows = std::move(windows);
    return layout;
}

struct Bench {
    SimDesktop desktop;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    LayoutEngine engine{Platform{&desktop, &desktop, &desktop, &desktop}, nullptr, clock};
    LogCapture log;

    Bench() { engine.setWaitScale(0.001); }

    ApplySummary apply(const Layout& layout) {
        ApplySummary summary;
        QCoro::waitFor(engine.applyLayout(layout, true, &summary));
        return summary;
    }
};

const QRectF target(100, 50, 640, 480);

} // namespace

class HonestApplicationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Windows that do not move (no window manager, or one that died mid-run) are reported
    // as not placed, each with where it is instead.
    void placedOnlyWhenReadBackOnTarget() {
        Bench b;
        const qint32 pid = b.desktop.addApplication({.bundleId = "org.example.P", .name = "P"});
        std::vector<WindowInfo> windows;
        for (int i = 0; i < 3; ++i) {
            const WindowId w = b.desktop.addWindow({.pid = pid,
                                                    .title = QStringLiteral("Main"),
                                                    .frame = QRectF(900, 700, 500, 400),
                                                    .stubborn = i > 0});
            Q_UNUSED(w);
            windows.push_back(saved("org.example.P", target.translated(i * 10, 0), i));
        }
        const ApplySummary summary = b.apply(layoutOf(windows));
        QCOMPARE(summary.placed, 1);
        QCOMPARE(summary.notPlaced, 2);
        QCOMPARE(summary.notPlacedReasons.size(), 2);
        QVERIFY2(
            summary.notPlacedReasons[0].contains("'Main' of P is at (900,700) 500x400, not at"),
            qPrintable(summary.notPlacedReasons[0]));
        QVERIFY(b.log.containsPrefix("LayoutEngine: [P] Not placed: 'Main' of P is at (900,700)"));
    }

    // A frame no reader accepts can still be handed over in code: logged and reported, with
    // no conversion overflowing on the way.
    void framesBeyondAnyIntegerAreReported() {
        Bench b;
        const qint32 pid = b.desktop.addApplication({.bundleId = "org.example.P", .name = "P"});
        b.desktop.addWindow(
            {.pid = pid, .title = QStringLiteral("Main"), .frame = QRectF(0, 0, 500, 400)});
        const ApplySummary summary =
            b.apply(layoutOf({saved("org.example.P", QRectF(1e308, -1e308, 1e300, 5e9))}));
        QCOMPARE(summary.placed + summary.notPlaced, 1);
        QVERIFY(b.log.contains("LayoutEngine:   Target:  (1e+308,-1e+308) 1e+300x5000000000"));
    }

    // Sixteen applications without desktop entries: no launch, so no 10 s wait each.
    void unlaunchableApplicationsCostNoWait() {
        Bench b;
        std::vector<WindowInfo> windows;
        for (int i = 0; i < 16; ++i)
            windows.push_back(saved(QStringLiteral("org.example.Missing%1").arg(i), target, i));
        const ApplySummary summary = b.apply(layoutOf(windows));
        QCOMPARE(summary.notFound, 16);
        QCOMPARE(
            b.log.count("LayoutEngine: Missing3 was not launched - not waiting for its window"), 1);
        QVERIFY(!b.log.containsPrefix("LayoutEngine: Waiting for"));
        // Nominal seconds: unhiding and the retry pause only (163 s before).
        QCOMPARE(b.engine.fixedWaitSeconds(), 0.3 + 1.0);
    }

    void launchedApplicationsAreStillAwaited() {
        Bench b;
        SimInstalledApp app{.bundleId = "org.example.P", .location = "/apps/P", .name = "P"};
        app.windows = {SimWindow{.title = QStringLiteral("Main"), .frame = QRectF(0, 0, 300, 200)}};
        app.windowsAfterPolls = 2;
        b.desktop.installApplication(app);
        std::vector<WindowInfo> windows{saved("org.example.P", target),
                                        saved("org.example.Missing", target, 1)};
        const ApplySummary summary = b.apply(layoutOf(windows));
        QCOMPARE(summary.placed, 1);
        QVERIFY(b.log.contains("LayoutEngine: Waiting for P to create window (timeout: 10s)..."));
        QVERIFY(!b.log.contains(
            "LayoutEngine: Waiting for Missing to create window (timeout: 10s)..."));
    }

    // The settings page's switch governs launching for every run, whoever asks for it.
    void launchSettingIsFollowed() {
        for (const bool allowed : {false, true}) {
            Bench b;
            b.desktop.installApplication(
                {.bundleId = "org.example.P", .location = "/apps/P", .name = "P"});
            int asked = 0;
            b.engine.setLaunchSetting([&] {
                ++asked;
                return allowed;
            });
            b.apply(layoutOf({saved("org.example.P", target)}));
            QCOMPARE(asked, 1);
            QCOMPARE(b.desktop.pidOf("org.example.P").has_value(), allowed);
            QCOMPARE(b.log.contains("LayoutEngine: Launching apps on restore is switched off - 1 "
                                    "apps not launched"),
                     !allowed);
        }
    }
};

QTEST_GUILESS_MAIN(HonestApplicationTest)
#include "HonestApplicationTest.moc"
