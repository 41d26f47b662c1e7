// Saving and restoring a layout through the real engine on a headless sway with foot
// windows: floating windows back on their exact outer frames (odd sizes, both outputs, one
// at scale 2, one window on a hidden workspace), a closed terminal launched again from its
// desktop entry and placed once its window appears, and a tiled window back on its workspace
// with its tiling left alone. Prints the saved and landed frames.
#include "SwayHarness.h"

#include "XHarness.h"
#include "engine/LayoutEngine.h"
#include "platform/sway/SwaySession.h"
#include "platform/xdg/DesktopAppLauncher.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// A test window: its application (a desktop entry naming the app_id), title, where it is
// saved and where the scramble puts it.
struct Placed {
    QString appId;
    QString title;
    QRect saved;
    QRect scrambled;
    QString workspace = QStringLiteral("1");
    qint64 id = 0;
};

} // namespace

class LayoutRestoreSwayTest : public QObject {
    Q_OBJECT

    QTemporaryDir data_;

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = SwayHarness::missingPrograms(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("sway tests skipped, ") + missing));
        QVERIFY(data_.isValid());
        QDir().mkpath(data_.filePath(QStringLiteral("applications")));
        // One entry per test application, found by its app_id as desktop shells find it.
        for (const char* id :
             {"org.example.Alpha", "org.example.Beta", "org.example.Gamma", "tiled.example"}) {
            QFile entry(data_.filePath(QStringLiteral("applications/%1.desktop").arg(id)));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write("[Desktop Entry]\nType=Application\nName=" + QByteArray(id) +
                        "\nExec=foot --app-id=" + id + "\n");
        }
        // The system's own entries too: the closed terminal comes back from foot's.
        qputenv("XDG_DATA_DIRS", data_.path().toUtf8() + ":/usr/local/share:/usr/share");
        qputenv("XDG_DATA_HOME", data_.filePath(QStringLiteral("no-user-data")).toUtf8());
    }

    void floatingWindowsComeBackExactly() {
        SwayHarness harness;
        QVERIFY2(harness.start(), qPrintable(harness.errorText()));
        // Launched applications join this compositor.
        const QProcessEnvironment environment = harness.clientEnvironment();
        for (const char* name :
             {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SWAYSOCK", "XDG_CONFIG_HOME"})
            qputenv(name, environment.value(QLatin1String(name)).toUtf8());
        qunsetenv("DISPLAY");

        // The desktop as the program opens it.
        OpenedDesktop opened = QCoro::waitFor(openSwaySession(harness.socketPath()));
        QVERIFY2(opened.session, qPrintable(opened.error));
        auto& session = static_cast<SwaySession&>(*opened.session);
        SwayWindowSystem& windows = session.swayWindows();
        DesktopAppLauncher launcher;
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        const Platform platform = session.platform(&launcher);
        LayoutEngine engine(platform, nullptr, clock);

        std::vector<Placed> placed{
            {"org.example.Alpha", "Alpha one", {101, 57, 333, 217}, {600, 400, 500, 300}},
            {"org.example.Alpha", "Alpha two", {503, 301, 411, 263}, {20, 30, 611, 163}},
            // On the second output, at scale 2.
            {"org.example.Beta", "Beta", {1413, 95, 517, 329}, {40, 200, 301, 401}},
            {"org.example.Beta", "Beta wide", {1291, 401, 893, 127}, {1500, 20, 201, 201}},
            // On workspace 3, not shown.
            {"org.example.Gamma", "Gamma hidden", {211, 143, 389, 241}, {700, 60, 313, 213}},
            // Closed before the layout is applied, launched again from foot's entry.
            {"foot", "foot", {731, 407, 301, 187}, {}},
        };
        placed[2].workspace = placed[3].workspace = QStringLiteral("2"); // the second output's
        placed[4].workspace = QStringLiteral("3");
        for (Placed& p : placed) {
            QVERIFY(harness.command(QStringLiteral("focus output HEADLESS-1")));
            const auto id = harness.openTerminal(p.appId, p.title);
            QVERIFY2(id, qPrintable(p.title));
            p.id = *id;
            if (p.workspace != QLatin1String("1"))
                QVERIFY(harness.command(QStringLiteral("[con_id=%1] move container to workspace "
                                                       "number %2")
                                            .arg(p.id)
                                            .arg(p.workspace)));
            QCoro::waitFor(windows.setWindowFrame(p.id, QRectF(p.saved)));
            QCoro::waitFor(windows.holdFrames());
            const auto settled = harness.settledWindow(p.id);
            QVERIFY(settled);
            QCOMPARE(settled->frame, p.saved);
            QCOMPARE(settled->workspace, p.workspace);
        }
        QVERIFY(harness.command(QStringLiteral("focus output HEADLESS-1")));
        // A tiled window on workspace 4.
        const auto tiled =
            harness.openTerminal(QStringLiteral("tiled.example"), QStringLiteral("Tiled"));
        QVERIFY(tiled);
        QVERIFY(harness.command(
            QStringLiteral("[con_id=%1] move container to workspace number 4").arg(*tiled)));
        const QRect tiledFrame = harness.window(*tiled)->frame;

        windows.invalidate();
        const std::optional<Layout> layout = engine.captureCurrentLayout("Saved", "star");
        QVERIFY(layout);
        QCOMPARE(layout->windows.size(), placed.size() + 1);

        // Scramble: other frames, the hidden window shown, the tiled one on another
        // workspace, the terminal closed.
        for (const Placed& p : placed) {
            if (p.appId == QLatin1String("foot"))
                QVERIFY(harness.closeWindow(p.id));
            else
                QCoro::waitFor(windows.setWindowFrame(p.id, QRectF(p.scrambled)));
        }
        QCoro::waitFor(windows.holdFrames());
        windows.setWindowDesktop(placed[4].id, 0);
        windows.setWindowDesktop(*tiled, 5);
        QCOMPARE(harness.window(placed[4].id)->workspace, QStringLiteral("1"));

        LogCapture log;
        windows.invalidate();
        ApplySummary summary;
        QCoro::waitFor(engine.applyLayout(*layout, true, &summary));
        QCOMPARE(summary.leftToTiling, 1);
        QCOMPARE(summary.notPlaced, 0);
        QCOMPARE(summary.notFound, 0);
        QVERIFY2(log.contains("LayoutEngine: App 'Foot' is NOT running - will launch"),
                 qPrintable(log.lines().join(u'\n')));

        // The terminal launched again: found by its app_id once its window is up.
        std::optional<qint64> relaunched;
        QVERIFY(waitUntil([&] {
            if (const auto tree = harness.tree())
                for (const SwayWindow& w : tree->windows)
                    if (w.appId == QLatin1String("foot"))
                        relaunched = w.id;
            return relaunched.has_value();
        }));
        placed[5].id = *relaunched;

        qInfo("%-14s %-22s %-22s %-10s %s", "window", "saved", "landed", "workspace", "exact");
        const auto text = [](QRect r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        bool allExact = true;
        for (const Placed& p : placed) {
            const auto now = harness.settledWindow(p.id);
            QVERIFY(now);
            const bool exact = now->frame == p.saved && now->workspace == p.workspace;
            allExact = allExact && exact;
            qInfo("%-14s %-22s %-22s %-10s %s", qPrintable(p.title), qPrintable(text(p.saved)),
                  qPrintable(text(now->frame)), qPrintable(now->workspace), exact ? "yes" : "NO");
        }
        const auto tiledNow = harness.window(*tiled);
        QVERIFY(tiledNow);
        qInfo("%-14s %-22s %-22s %-10s %s", "Tiled", qPrintable(text(tiledFrame)),
              qPrintable(text(tiledNow->frame)), qPrintable(tiledNow->workspace),
              tiledNow->workspace == QLatin1String("4") && !tiledNow->floating
                  ? "workspace, still tiled"
                  : "NO");
        QVERIFY(allExact);
        QCOMPARE(tiledNow->workspace, QStringLiteral("4"));
        QVERIFY(!tiledNow->floating);
        QCOMPARE(tiledNow->frame, tiledFrame);
    }
};

QTEST_GUILESS_MAIN(LayoutRestoreSwayTest)
#include "LayoutRestoreSwayTest.moc"
