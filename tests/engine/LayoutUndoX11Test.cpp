// Undoing the last run on a real desktop (Xvfb + openbox) with real client windows: every
// window the run moved goes back to its exact frame, desktop, minimised state and stacking;
// a window closed since is counted and skipped; undo is refused when there is nothing to undo
// and while a run is in progress.
#include "platform/X11Fixture.h"

#include "engine/LayoutEngine.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoroTask>
#include <QProcess>
#include <QTest>

#include <xcb/xcb_icccm.h>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Builds the spec for one client window, with the instance as the class name in lower case:
// "Alpha" gives instance "alpha" and class "Alpha".
ClientWindowSpec spec(const QString& wmClass, const QString& title, QRect geometry) {
    ClientWindowSpec s;
    s.title = title;
    s.geometry = geometry;
    s.instance = wmClass.toLower();
    s.className = wmClass;
    return s;
}

// Formats a window id in base 16 with a 0x prefix, so id 255 prints as "0xff" in failure messages.
QString hex(xcb_window_t window) {
    return QString::number(window, 16).prepend("0x");
}

// A window as the test saw it, to compare with after undo.
struct Seen {
    xcb_window_t window = 0;
    QRect frame;
    bool minimized = false;
    // Kept signed and wide so that desktopOf can report -2 for a window without a desktop
    // property, which never equals the desktops 0 and 1 used here.
    qint64 desktop = 0;

    // The defaulted comparison checks all four fields, so a window matches only when frame,
    // minimised state and desktop are all back.
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Renders a Seen as one readable line, so a failed QCOMPARE shows both windows field by field
// instead of only reporting unequal structs.
QString text(const Seen& seen) {
    return QStringLiteral("%1 at %2,%3 %4x%5 minimised %6 desktop %7")
        .arg(hex(seen.window))
        .arg(seen.frame.x())
        .arg(seen.frame.y())
        .arg(seen.frame.width())
        .arg(seen.frame.height())
        .arg(seen.minimized)
        .arg(seen.desktop);
}

} // namespace

class LayoutUndoX11Test : public QObject {
    Q_OBJECT

    struct Session {
        // The engine is created in start() from this desktop's platform, so the desktop must
        // outlive the engine; members are destroyed in reverse order, and engine is declared after
        // it.
        X11Desktop desktop;
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        std::unique_ptr<LayoutEngine> engine;
        // One TestClient per window class, so windows opened with the same class come from the
        // same client and killing it closes all of them.
        std::map<QString, TestClient*> clients;

        // The order matters: DISPLAY and the engine both need the desktop that desktop.start()
        // brings up, and a failed start leaves engine null.
        bool start() {
            if (!desktop.start())
                return false;
            qputenv("DISPLAY", desktop.harness.display().toUtf8()); // for wmctrl
            engine = std::make_unique<LayoutEngine>(desktop.platform->platform(), nullptr, clock);
            return true;
        }
        std::optional<xcb_window_t> open(const QString& wmClass, const QString& title, QRect at) {
            // The first window of a class creates its client and later ones reuse it, so "Alpha
            // one" and "Alpha two" share a client.
            if (!clients.count(wmClass))
                clients[wmClass] = &desktop.client();
            return desktop.open(*clients[wmClass], spec(wmClass, title, at));
        }
        std::optional<Layout> capture() {
            // Drops the cached window list first so the capture sees windows the test opened,
            // moved or minimised since the last read.
            desktop.windows().invalidate();
            return engine->captureCurrentLayout("Deep Work", "star");
        }
        ApplySummary apply(const Layout& layout) {
            ApplySummary summary;
            desktop.windows().invalidate(); // the test changed the desktop without yielding
            // waitFor runs the event loop until the coroutine finishes, and the engine fills
            // summary through the pointer.
            QCoro::waitFor(engine->applyLayout(layout, false, &summary));
            return summary;
        }
        UndoResult undo() {
            desktop.windows().invalidate();
            return QCoro::waitFor(engine->undoLastRun());
        }
        bool iconic(xcb_window_t window) {
            XHarness& x = desktop.harness;
            const auto state = x.cardinalsProperty(window, "WM_STATE", x.internAtom("WM_STATE"));
            // An empty or missing WM_STATE counts as not iconic; only the first cardinal, the
            // state, is compared with the ICCCM iconic value.
            return !state.empty() && state.front() == XCB_ICCCM_WM_STATE_ICONIC;
        }
        qint64 desktopOf(xcb_window_t window) {
            const auto values =
                desktop.harness.cardinalsProperty(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
            return values.empty() ? -2 : qint64(values.front());
        }
        Seen seen(xcb_window_t window) {
            // A window without a frame, for example one already closed, yields an empty rectangle,
            // so it compares unequal instead of failing the call.
            return {window, desktop.harness.rootFrame(window).value_or(QRect()), iconic(window),
                    desktopOf(window)};
        }
        // Minimised, and the window manager's animation of it is over.
        bool minimizeFinished(xcb_window_t window) {
            // Both conditions are needed because openbox keeps the frame mapped while it animates,
            // and the state turns iconic before that ends.
            return iconic(window) && !desktop.frameMapped(window);
        }
        std::optional<QString> frontTitle() {
            desktop.windows().invalidate();
            for (const ListedWindow& entry :
                 desktop.windows().windowList().value_or(std::vector<ListedWindow>{})) {
                // Takes the first visible entry in layer 0 from the window list, skipping entries
                // whose visibility is unknown.
                if (entry.layer == 0 && entry.visible.value_or(false))
                    return entry.title;
            }
            return std::nullopt;
        }
        // Waits until every window is as it was seen, then compares.
        void verifyAsSeen(const std::vector<Seen>& before) {
            for (const Seen& wanted : before) {
                // The result of the wait is ignored on purpose: if it times out, the QCOMPARE
                // below reports the mismatch with both windows as text.
                waitUntil([&] { return seen(wanted.window) == wanted; });
                QCOMPARE(text(seen(wanted.window)), text(wanted));
            }
        }
    };

    // Returns a pointer into layout.windows, valid only while that vector is not resized, or
    // nullopt when no saved window has this exact title.
    static std::optional<WindowInfo*> savedTitled(Layout& layout, const QString& title) {
        for (WindowInfo& window : layout.windows) {
            if (window.windowTitle == title)
                return &window;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void undoPutsEveryWindowBackAsItWas() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        X11WindowSystem& windows = s.desktop.windows();
        // wmctrl switches the server to two desktops; the wait below re-reads the count each poll
        // because the window system caches it.
        QCOMPARE(QProcess::execute(QStringLiteral("wmctrl"), {"-n", "2"}), 0);
        QVERIFY(waitUntil([&] {
            windows.invalidate();
            return windows.desktopCount() == 2;
        }));
        const auto a1 = s.open("Alpha", "Alpha one", QRect(60, 80, 500, 350));
        const auto a2 = s.open("Alpha", "Alpha two", QRect(620, 90, 420, 300));
        const auto b1 = s.open("Beta", "Beta one", QRect(100, 500, 450, 280));
        const auto b2 = s.open("Beta", "Beta two", QRect(700, 480, 450, 280));
        QVERIFY(a1 && a2 && b1 && b2);
        // Recorded before minimising so the wait can tell when the animation has returned the
        // frame to where it was shown.
        const QRect b2Shown = *s.desktop.harness.rootFrame(*b2);
        windows.setWindowMinimized(*b2, true);
        // Openbox animates minimising; the frame is back in place when the animation ends.
        QVERIFY(waitUntil([&] {
            return s.minimizeFinished(*b2) && s.desktop.harness.rootFrame(*b2) == b2Shown;
        }));
        // Raising "Alpha one" makes it the front window, which undo must restore after the layout
        // brings "Beta two" to the front.
        windows.raiseWindow(*a1);
        QVERIFY(waitUntil([&] { return s.frontTitle() == "Alpha one"; }));

        std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        std::vector<Seen> before;
        // Snapshots all four windows after the capture and before any change, as the states undo
        // must return to.
        for (xcb_window_t w : {*a1, *a2, *b1, *b2})
            before.push_back(s.seen(w));

        // A layout that moves and resizes one window, minimises another, sends one to the
        // second desktop and shows the minimised one elsewhere.
        (*savedTitled(*layout, "Alpha one"))->frame = QRectF(300, 300, 640, 420);
        (*savedTitled(*layout, "Alpha two"))->isMinimized = true;
        WindowInfo* movedAway = *savedTitled(*layout, "Beta one");
        movedAway->desktop = 1;
        movedAway->frame.translate(200, -100);
        WindowInfo* shown = *savedTitled(*layout, "Beta two");
        shown->isMinimized = false;
        shown->frame = QRectF(900, 100, 500, 300);
        shown->zIndex = -1; // in front of the others

        // Nothing can be undone before the first run.
        QVERIFY(!s.engine->canUndo());
        const ApplySummary applied = s.apply(*layout);
        QCOMPARE(applied.placed, 4);
        // All four changes must be visible before undoing, otherwise undo could start from a
        // half-applied desktop and the comparison would prove nothing.
        QVERIFY(waitUntil([&] {
            return s.desktop.harness.rootFrame(*a1) == QRect(300, 300, 640, 420) &&
                   s.minimizeFinished(*a2) && s.desktopOf(*b1) == 1 && !s.iconic(*b2) &&
                   s.desktop.harness.rootFrame(*b2) == QRect(900, 100, 500, 300);
        }));
        QVERIFY(s.engine->canUndo());
        QCOMPARE(s.engine->undoLayoutName(), QStringLiteral("Deep Work"));

        // Created just before undo, so the log holds only the lines undo writes.
        LogCapture log;
        const UndoResult undone = s.undo();
        QVERIFY2(!undone.refusal, qPrintable(undone.refusal.value_or(QString())));
        QCOMPARE(undone.layoutName, QStringLiteral("Deep Work"));
        QCOMPARE(undone.summary.placed, 4);
        QCOMPARE(undone.summary.notFound, 0);
        QCOMPARE(undone.summary.notPlaced, 0);
        QVERIFY(log.contains("LayoutEngine: ========== UNDOING LAYOUT 'Deep Work' =========="));
        s.verifyAsSeen(before);
        QVERIFY(waitUntil([&] { return s.frontTitle() == "Alpha one"; }));

        // Only the last run is kept, and only until it is undone.
        QVERIFY(!s.engine->canUndo());
        // After one undo the record is gone, and a second undo is refused with this exact reason.
        QCOMPARE(s.undo().refusal, std::optional<QString>("there is nothing to undo"));
    }

    void aWindowClosedSinceIsSkippedAndCounted() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        const auto a = s.open("Alpha", "Stays", QRect(50, 50, 400, 300));
        const auto b = s.open("Beta", "Closes", QRect(600, 50, 400, 300));
        QVERIFY(a && b);
        std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        const Seen aBefore = s.seen(*a);
        for (WindowInfo& window : layout->windows)
            window.frame.translate(100, 120);
        QCOMPARE(s.apply(*layout).placed, 2);
        s.clients["Beta"]->kill();
        // Waits until the window is gone from the server, so undo finds it missing rather than
        // still closing.
        QVERIFY(s.desktop.harness.waitForGone(*b));

        LogCapture log;
        const UndoResult undone = s.undo();
        QVERIFY(!undone.refusal);
        QCOMPARE(undone.summary.placed, 1);
        // Of the two moved windows one is put back and the closed one counts as not found.
        QCOMPARE(undone.summary.notFound, 1);
        QVERIFY2(log.contains("LayoutEngine: 'Closes' of Beta was closed - not put back"),
                 qPrintable(log.lines().join(u'\n')));
        s.verifyAsSeen({aBefore});
    }

    void undoIsRefusedWhileARunIsInProgress() {
        Session s;
        QVERIFY2(s.start(), qPrintable(s.desktop.harness.errorText()));
        const auto a = s.open("Alpha", "Alpha", QRect(50, 50, 400, 300));
        QVERIFY(a);
        std::optional<Layout> layout = s.capture();
        QVERIFY(layout);
        // The first run moves the only window 100 right and 100 down from where it was captured.
        layout->windows[0].frame.translate(100, 100);
        QCOMPARE(s.undo().refusal, std::optional<QString>("there is nothing to undo"));
        s.apply(*layout);
        QVERIFY(s.engine->canUndo());

        Layout other = *layout;
        // A fresh id makes the copy a separate layout, moved a further 100 by 100, to 200,200
        // beyond the captured frame.
        other.id = QUuid::createUuid();
        other.windows[0].frame.translate(100, 100);
        s.desktop.windows().invalidate();
        // The task is started but not awaited, so the engine is still inside the run when undo is
        // asked.
        QCoro::Task<> running = s.engine->applyLayout(other, false);
        QVERIFY(s.engine->isApplyingLayout());
        QCOMPARE(s.undo().refusal,
                 std::optional<QString>("a layout is being applied; undo once it has finished"));
        QCoro::waitFor(running);
        // The run in progress became the one to undo.
        QVERIFY(s.engine->canUndo());
        QVERIFY(!s.undo().refusal);
        // The window returns to the first run's target, captured position plus 100,100, not to the
        // captured one: undo reverts only the second run.
        QVERIFY(waitUntil(
            [&] { return s.desktop.harness.rootFrame(*a) == layout->windows[0].frame.toRect(); }));
    }
};

QTEST_GUILESS_MAIN(LayoutUndoX11Test)
#include "LayoutUndoX11Test.moc"
