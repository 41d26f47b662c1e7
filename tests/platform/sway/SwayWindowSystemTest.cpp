// The window system on a real headless sway with foot windows: frames read and written back
// exactly (title bar included, on both outputs, one at scale 2), workspaces as desktops, tiled
// windows left to the tiling layout, and windows opening and closing reported as they happen.
#include "SwayHarness.h"

#include "XHarness.h"
#include "platform/sway/SwayWindowSystem.h"
#include "platform/xdg/DesktopEntryIndex.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

struct Desktop {
    SwayHarness harness;
    FixedDesktopEntryIndex entries{{}}; // no installed entries: app_ids alone tell them apart
    std::unique_ptr<SwayIpc> ipc;
    std::unique_ptr<SwayWindowSystem> windows;

    bool start() {
        if (!harness.start())
            return false;
        ipc = std::make_unique<SwayIpc>(harness.socketPath());
        if (!ipc->open())
            return false;
        windows = std::make_unique<SwayWindowSystem>(*ipc, entries);
        return true;
    }
    QRect frame(WindowId id) {
        windows->invalidate();
        const auto position = windows->windowPosition(id);
        const auto size = windows->windowSize(id);
        if (!position.ok() || !size.ok())
            return {};
        return QRectF(*position.value, *size.value).toRect();
    }
};

} // namespace

class SwayWindowSystemTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Desktop> desktop_;

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = SwayHarness::missingPrograms(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("sway tests skipped, ") + missing));
        desktop_ = std::make_unique<Desktop>();
        QVERIFY2(desktop_->start(), qPrintable(desktop_->harness.errorText()));
    }
    void cleanupTestCase() { desktop_.reset(); }
    // New windows open on the focused output: the first one for every case.
    void init() {
        if (desktop_)
            QVERIFY(desktop_->harness.command(QStringLiteral("focus output HEADLESS-1")));
    }

    void listsWindowsGroupedByApplication() {
        SwayHarness& h = desktop_->harness;
        const auto one = h.openTerminal(QStringLiteral("org.example.Alpha"), QStringLiteral("A1"));
        const auto two = h.openTerminal(QStringLiteral("org.example.Alpha"), QStringLiteral("A2"));
        const auto other = h.openTerminal(QStringLiteral("org.example.Beta"), QStringLiteral("B"));
        QVERIFY(one && two && other);
        SwayWindowSystem& ws = *desktop_->windows;
        ws.invalidate();
        const auto list = ws.windowList();
        QVERIFY(list);
        std::optional<qint32> alphaPid;
        for (const ListedWindow& entry : *list) {
            if (entry.id == *one)
                alphaPid = entry.pid;
        }
        QVERIFY(alphaPid);
        const auto alpha = ws.application(*alphaPid);
        QVERIFY(alpha);
        QCOMPARE(alpha->appId, QStringLiteral("wmclass.org.example.Alpha"));
        const auto windows = ws.applicationWindows(*alphaPid);
        QVERIFY(windows.ok());
        QCOMPARE(*windows.value, (std::vector<WindowId>{WindowId(*one), WindowId(*two)}));
        QCOMPARE(*ws.windowTitle(*two).value, QStringLiteral("A2"));
        QVERIFY(!ws.windowTiled(*one));
        for (qint64 id : {*one, *two, *other})
            QVERIFY(h.closeWindow(id));
        ws.invalidate();
        QCOMPARE(ws.windowTitle(*one).failure, WindowFailure::Unreadable);
    }

    // A launched application's window is waited for through these reports, not by polling.
    void openingAndClosingWindowsAreReported() {
        SwayHarness& h = desktop_->harness;
        SwayWindowSystem& ws = *desktop_->windows;
        QVERIFY(ws.windowChanges());
        QSignalSpy changes(ws.windowChanges(), &WindowChanges::changed);
        QVERIFY(ws.windowList()); // a snapshot the report must drop
        const auto opened =
            h.openTerminal(QStringLiteral("org.example.Gamma"), QStringLiteral("G"));
        QVERIFY(opened);
        QTRY_VERIFY(!changes.isEmpty());
        QVERIFY(ws.windowTitle(*opened).ok());
        changes.clear();
        QVERIFY(h.closeWindow(*opened));
        QTRY_VERIFY(!changes.isEmpty());
        QCOMPARE(ws.windowTitle(*opened).failure, WindowFailure::Unreadable);
    }

    void framesLandExactly_data() {
        QTest::addColumn<QRect>("frame");
        QTest::newRow("odd size") << QRect(101, 57, 333, 217);
        QTest::newRow("touching the origin") << QRect(0, 0, 401, 299);
        QTest::newRow("second output, scale 2") << QRect(1300, 40, 311, 203);
        QTest::newRow("across both outputs") << QRect(1100, 300, 377, 151);
    }
    void framesLandExactly() {
        QFETCH(QRect, frame);
        SwayHarness& h = desktop_->harness;
        const auto id = h.openTerminal(QStringLiteral("org.example.Frames"), QStringLiteral("F"));
        QVERIFY(id);
        SwayWindowSystem& ws = *desktop_->windows;
        QCoro::waitFor(ws.setWindowFrame(WindowId(*id), QRectF(frame)));
        QCOMPARE(desktop_->frame(WindowId(*id)), frame);
        // Reading the frame and writing it back moves nothing.
        const QRect read = desktop_->frame(WindowId(*id));
        QCoro::waitFor(ws.setWindowFrame(WindowId(*id), QRectF(read)));
        QCOMPARE(desktop_->frame(WindowId(*id)), frame);
        // The harness's own reading agrees.
        QCOMPARE(h.window(*id)->frame, frame);
        QVERIFY(h.closeWindow(*id));
    }

    // A size asked while another change still waits for its client (here the same window's
    // move to the output at scale 2, which it redraws for) is one sway can lay out without
    // telling the client, whose next frame then brings its old size back.
    void sizeAskedDuringAnotherChangeStays() {
        SwayHarness& h = desktop_->harness;
        const auto id = h.openTerminal(QStringLiteral("org.example.Quick"), QStringLiteral("Q"));
        QVERIFY(id);
        SwayWindowSystem& ws = *desktop_->windows;
        const QRect last(40, 200, 301, 401);
        std::vector<WindowFrame> moves{{WindowId(*id), QRectF(1413, 95, 517, 329)},
                                       {WindowId(*id), QRectF(last)}};
        QCoro::waitFor(ws.setWindowFrames(std::move(moves)));
        QCoro::waitFor(ws.holdFrames());
        // The frame must hold, not just show for a moment.
        const auto settled = h.settledWindow(*id);
        QVERIFY(settled);
        QCOMPARE(settled->frame, last);
        QVERIFY(h.closeWindow(*id));
    }

    void workspacesAreDesktops() {
        SwayHarness& h = desktop_->harness;
        const auto id = h.openTerminal(QStringLiteral("org.example.Desk"), QStringLiteral("D"));
        QVERIFY(id);
        SwayWindowSystem& ws = *desktop_->windows;
        ws.invalidate();
        QCOMPARE(*ws.windowDesktop(*id).value, 0); // workspace 1
        ws.setWindowDesktop(*id, 4);
        QCOMPARE(h.window(*id)->workspace, QStringLiteral("5"));
        ws.invalidate();
        QCOMPARE(*ws.windowDesktop(*id).value, 4);
        // Moving the window does not show its workspace.
        QVERIFY(!h.window(*id)->visible);
        // A frame set on a hidden workspace leaves the window there.
        QCoro::waitFor(ws.setWindowFrame(*id, QRectF(50, 60, 321, 211)));
        QCOMPARE(h.window(*id)->workspace, QStringLiteral("5"));
        QCOMPARE(desktop_->frame(*id), QRect(50, 60, 321, 211));
        ws.setWindowDesktop(*id, WindowSystem::allDesktops);
        ws.invalidate();
        QCOMPARE(*ws.windowDesktop(*id).value, WindowSystem::allDesktops);
        ws.setWindowDesktop(*id, 1);
        ws.invalidate();
        QCOMPARE(*ws.windowDesktop(*id).value, 1);
        QVERIFY(!h.window(*id)->sticky);
        QVERIFY(h.closeWindow(*id));
    }

    void namedWorkspaceHasNoDesktop() {
        SwayHarness& h = desktop_->harness;
        const auto id = h.openTerminal(QStringLiteral("org.example.Named"), QStringLiteral("N"));
        QVERIFY(id);
        QVERIFY(h.command(QStringLiteral("[con_id=%1] move container to workspace mail").arg(*id)));
        SwayWindowSystem& ws = *desktop_->windows;
        ws.invalidate();
        QCOMPARE(ws.windowDesktop(*id).failure, WindowFailure::NotSet);
        // Its frame is still set, and it stays on its workspace.
        QCoro::waitFor(ws.setWindowFrame(*id, QRectF(70, 80, 301, 201)));
        QCOMPARE(h.window(*id)->workspace, QStringLiteral("mail"));
        QCOMPARE(desktop_->frame(*id), QRect(70, 80, 301, 201));
        QVERIFY(h.closeWindow(*id));
    }

    void tiledWindowIsLeftToTheLayout() {
        SwayHarness& h = desktop_->harness;
        const auto id = h.openTerminal(QStringLiteral("tiled.example"), QStringLiteral("T"));
        QVERIFY(id);
        SwayWindowSystem& ws = *desktop_->windows;
        ws.invalidate();
        QVERIFY(ws.windowTiled(*id));
        const QRect before = desktop_->frame(*id);
        QCoro::waitFor(ws.setWindowFrame(*id, QRectF(10, 10, 200, 150)));
        QCOMPARE(desktop_->frame(*id), before);
        QVERIFY(h.window(*id) && !h.window(*id)->floating);
        QVERIFY(h.closeWindow(*id));
    }
};

QTEST_GUILESS_MAIN(SwayWindowSystemTest)
#include "SwayWindowSystemTest.moc"
