// Workspaces restored on a real headless GNOME Shell, with static and with dynamic workspaces:
// the workspaces a layout needs are made first and filled in ascending order, so every window
// whose workspace can exist is kept there; under dynamic workspaces one whose workspace GNOME
// removes (an empty one in between) is reported in the run's summary with the reason.
#include "GnomeShellFixture.h"

#include "engine/LayoutEngine.h"
#include "platform/gnome/GnomeSession.h"
#include "support/Clock.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

class GnomeWorkspacesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = GnomeShellFixture::missingPieces(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("GNOME workspace tests skipped: ") + missing));
    }

    void workspacesAreFilledInAscendingOrder_data() {
        QTest::addColumn<bool>("dynamic");
        QTest::addColumn<QList<qint64>>("saved");  // the workspace of each window, from 0
        QTest::addColumn<QList<qint64>>("landed"); // where each ends
        QTest::addColumn<QStringList>("notKept");
        QTest::newRow("static") << false << QList<qint64>{3, 1, 2, 0} << QList<qint64>{3, 1, 2, 0}
                                << QStringList{};
        // Nothing is saved on the fourth workspace: GNOME removes it once empty.
        QTest::newRow("dynamic, one left empty in between")
            << true << QList<qint64>{4, 1, 2, 0} << QList<qint64>{3, 1, 2, 0}
            << QStringList{"'Window 0' of * is on desktop 4, not on desktop 5: GNOME removes an "
                           "empty workspace between others (dynamic workspaces)"};
        QTest::newRow("dynamic, all kept")
            << true << QList<qint64>{3, 1, 2, 0} << QList<qint64>{3, 1, 2, 0} << QStringList{};
    }
    void workspacesAreFilledInAscendingOrder() {
        QFETCH(bool, dynamic);
        QFETCH(QList<qint64>, saved);
        QFETCH(QList<qint64>, landed);
        QFETCH(QStringList, notKept);
        GnomeShellFixture shell({GnomeShellFixture::Extension::Enabled, dynamic});
        QVERIFY2(shell.start(), qPrintable(shell.errorText()));
        OpenedGnomeSession opened = QCoro::waitFor(startGnomeSession(
            shell.bus(), std::make_unique<FixedDesktopEntryIndex>(std::vector<DesktopEntry>{})));
        QVERIFY2(opened.session, qPrintable(opened.error));
        GnomeWindowSystem& windows = opened.session->windows();

        std::vector<WindowId> ids;
        for (qsizetype i = 0; i < saved.size(); ++i) {
            const QString title = QStringLiteral("Window %1").arg(i);
            shell.openWindow(QStringLiteral("org.example.W%1").arg(i), QSize(300, 200), title);
            WindowId id = 0;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    for (const GnomeWindow* w : windows.model().windows())
                        if (w->title == title)
                            id = w->id;
                    return id != 0;
                },
                30000));
            // On the primary monitor: a window on the other one is on every workspace.
            QCoro::waitFor(windows.setWindowFrame(id, QRect(100 + 50 * int(i), 100, 300, 200)));
            ids.push_back(id);
        }
        QVERIFY(QTest::qWaitFor([&] {
            for (WindowId id : ids)
                if (windows.windowDesktop(id).value != 0)
                    return false;
            return true;
        }));

        ManualClock clock{QDateTime::currentDateTimeUtc()};
        LayoutEngine engine(opened.session->platform(), nullptr, clock);
        engine.setWaitScale(0.01);
        std::optional<Layout> layout = engine.captureCurrentLayout("Spread", "star");
        QVERIFY(layout);
        QCOMPARE(layout->windows.size(), size_t(saved.size()));
        for (WindowInfo& window : layout->windows)
            window.desktop = saved[window.windowTitle->section(u' ', 1).toInt()];

        ApplySummary summary;
        QCoro::waitFor(engine.applyLayout(*layout, false, &summary));
        QStringList where;
        for (WindowId id : ids)
            where << QString::number(windows.windowDesktop(id).value.value_or(-99));
        QStringList expected;
        for (qint64 workspace : landed)
            expected << QString::number(workspace);
        QCOMPARE(where, expected);
        QCOMPARE(summary.notPlaced, int(notKept.size()));
        QCOMPARE(summary.notPlacedReasons.size(), notKept.size());
        for (qsizetype i = 0; i < notKept.size(); ++i)
            QVERIFY2(QRegularExpression(
                         QRegularExpression::wildcardToRegularExpression(
                             notKept[i], QRegularExpression::UnanchoredWildcardConversion))
                         .match(summary.notPlacedReasons[i])
                         .hasMatch(),
                     qPrintable(summary.notPlacedReasons[i]));
    }
};

QTEST_GUILESS_MAIN(GnomeWorkspacesTest)
#include "GnomeWorkspacesTest.moc"
