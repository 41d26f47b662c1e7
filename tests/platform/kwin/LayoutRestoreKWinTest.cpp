// Saving and restoring a layout on a real headless KWin (Wayland) through the layout engine:
// windows of odd sizes on both outputs, one minimised and two on another virtual desktop (one
// of them scrambled there) are scrambled and come back exactly.
#include "KWinFixture.h"

#include "engine/LayoutEngine.h"
#include "platform/kwin/KWinSession.h"
#include "platform/xdg/DesktopAppLauncher.h"
#include "support/Clock.h"

#include <QCoroTask>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// One test window: where it is saved and where the scramble puts it.
struct Case {
    QString appId;
    QString title;
    QRect saved; // top-left space
    bool minimized;
    qint64 desktop; // from 0
    QRect scrambled;
    // Defaults to 0, so only the last case is still off the first desktop after the scramble.
    qint64 scrambledDesktop = 0;
};

// Formats a rect as "x,y wxh", for example 37,53 411x263.
QString text(const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class LayoutRestoreKWinTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A non-empty text names what the fixture lacks, and then every test in the class is skipped.
    void initTestCase() {
        const QString missing = KWinFixture::missingPieces();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("KWin tests skipped: ") + missing));
    }

    void scrambledDesktopIsRestoredExactly() {
        KWinFixture kwin;
        QVERIFY2(kwin.start(), qPrintable(kwin.errorText()));
        QDBusMessage create = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/VirtualDesktopManager"),
            QStringLiteral("org.kde.KWin.VirtualDesktopManager"), QStringLiteral("createDesktop"));
        // Adds a desktop named Second at position 1. The cases on desktop 1 need it, and the line
        // below waits until the window system counts two desktops.
        create.setArguments({1u, QStringLiteral("Second")});
        QCOMPARE(kwin.bus().call(create).type(), QDBusMessage::ReplyMessage);
        OpenedKWinSession opened = QCoro::waitFor(startKWinSession(
            kwin.bus(), std::make_unique<FixedDesktopEntryIndex>(std::vector<DesktopEntry>{})));
        QVERIFY2(opened.session, qPrintable(opened.error));
        KWinSession& session = *opened.session;
        KWinWindowSystem& windows = session.windows();
        QVERIFY(QTest::qWaitFor([&] { return windows.desktopCount() == 2; }));

        const std::vector<Case> cases{
            {"org.example.Alpha", "Alpha one", QRect(37, 53, 411, 263), false, 0,
             QRect(600, 400, 300, 200)},
            {"org.example.Alpha", "Alpha two", QRect(1301, 17, 523, 389), false, 0,
             QRect(20, 20, 640, 480)},
            {"org.example.Beta", "Beta minimised", QRect(201, 333, 257, 143), true, 0,
             QRect(1500, 500, 350, 250)},
            {"org.example.Gamma", "Gamma elsewhere", QRect(1733, 411, 301, 199), false, 1,
             QRect(100, 600, 333, 111)},
            {"org.example.Gamma", "Gamma hidden", QRect(211, 97, 377, 233), false, 1,
             QRect(900, 300, 311, 177), 1},
        };
        std::vector<WindowId> ids;
        for (const Case& c : cases) {
            // Every window opens at 300x200. arrange() sets the real frames later. Titles are
            // distinct, so a caption identifies exactly one window, and the wait allows up to 10
            // s.
            kwin.openWindow(c.appId, QSize(300, 200), c.title);
            std::optional<WindowId> found;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    for (const KWinWindow* w : windows.model().windows())
                        if (w->caption == c.title)
                            found = w->id;
                    return found.has_value();
                },
                10000));
            // ids lines up with cases by index.
            ids.push_back(*found);
        }
        // With true each window is put into its saved state, with false into its scrambled state.
        // Each window is unminimised before its frame is set and minimised again only at the end.
        auto arrange = [&](bool saved) {
            for (size_t i = 0; i < cases.size(); ++i) {
                const Case& c = cases[i];
                windows.setWindowMinimized(ids[i], false);
                // KWin 6 applies a frame only on the desktop shown (the first): a window goes
                // there before its frame is set, and to another desktop after.
                const qint64 desktop = saved ? c.desktop : c.scrambledDesktop;
                windows.setWindowDesktop(ids[i], 0);
                QCoro::waitFor(windows.setWindowFrame(ids[i], saved ? c.saved : c.scrambled));
                if (desktop != 0)
                    windows.setWindowDesktop(ids[i], desktop);
                if (saved && c.minimized)
                    windows.setWindowMinimized(ids[i], true);
            }
            // Only the minimised state and the desktop are waited for here; frames are checked
            // after the apply.
            QVERIFY(QTest::qWaitFor([&] {
                for (size_t i = 0; i < cases.size(); ++i)
                    if (windows.windowMinimized(ids[i]).value != (saved && cases[i].minimized) ||
                        windows.windowDesktop(ids[i]).value !=
                            (saved ? cases[i].desktop : cases[i].scrambledDesktop))
                        return false;
                return true;
            }));
        };
        arrange(true);

        DesktopAppLauncher launcher;
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        Platform platform{&windows, &launcher, &session.screens(), &session.trust(),
                          &session.hotkeys()};
        LayoutEngine engine(platform, nullptr, clock);
        QElapsedTimer timer;
        timer.start();
        // The capture is expected to hold all five windows.
        const auto layout = engine.captureCurrentLayout("Saved", "star");
        const qint64 captureMs = timer.elapsed();
        QVERIFY(layout);
        QCOMPARE(layout->windows.size(), cases.size());

        arrange(false);
        // The desktop being looked at stays: activating a window on another one would switch.
        QList<qint64> desktopsShown;
        QObject watch;
        // Collects the current desktop from every "desktops" report sent during the apply. The
        // comparison at the end requires that none arrives.
        connect(&session.bridge(), &KWinBridge::reported, &watch, [&](const QJsonObject& report) {
            if (report.value(QLatin1String("kind")).toString() == QLatin1String("desktops"))
                desktopsShown << report.value(QLatin1String("current")).toInteger();
        });
        timer.restart();
        QCoro::waitFor(engine.applyLayout(*layout, false));
        const qint64 applyMs = timer.elapsed();

        qInfo("KWin round trip (top-left space; saved -> landed):");
        qInfo("%-16s %-22s %-22s %-9s %-7s", "window", "saved", "landed", "minimised", "desktop");
        bool exact = true;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // A window that does not settle does not stop the loop, so every row is printed before
            // the verdict is given.
            bool settled = QTest::qWaitFor([&] {
                const QRectF landed(*windows.windowPosition(ids[i]).value,
                                    *windows.windowSize(ids[i]).value);
                return landed == QRectF(c.saved) &&
                       windows.windowMinimized(ids[i]).value == c.minimized &&
                       windows.windowDesktop(ids[i]).value == c.desktop;
            });
            const QRectF landed(*windows.windowPosition(ids[i]).value,
                                *windows.windowSize(ids[i]).value);
            qInfo("%-16s %-22s %-22s %-9s %-7s", qPrintable(c.title), qPrintable(text(c.saved)),
                  qPrintable(text(landed)),
                  qPrintable(QStringLiteral("%1/%2")
                                 .arg(c.minimized)
                                 .arg(*windows.windowMinimized(ids[i]).value)),
                  qPrintable(QStringLiteral("%1/%2").arg(c.desktop).arg(
                      windows.windowDesktop(ids[i]).value.value_or(-99))));
            exact = exact && settled;
        }
        qInfo("capture of %d windows: %lld ms; apply: %lld ms", int(cases.size()), captureMs,
              applyMs);
        QVERIFY2(exact, "a window did not come back exactly (table above)");
        QCOMPARE(desktopsShown, QList<qint64>{});
    }
};

QTEST_GUILESS_MAIN(LayoutRestoreKWinTest)
#include "LayoutRestoreKWinTest.moc"
