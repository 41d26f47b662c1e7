// Tavorin's KWin services against a real headless KWin with real Wayland windows.
#include "KWinFixture.h"

#include "platform/kwin/KWinSession.h"
#include "support/Log.h"

#include <QCoroTask>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QSignalSpy>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// No installed entries: windows are told apart by their app_id alone.
struct Desktop {
    // Declared before session so it is destroyed after it; KWin outlives the session that talks to
    // it.
    KWinFixture kwin;
    std::unique_ptr<KWinSession> session;

    // Starts KWin, then opens a session on its bus with an empty desktop-entry index. Returns
    // false, with a warning, if either step fails.
    bool start() {
        if (!kwin.start())
            return false;
        OpenedKWinSession opened = QCoro::waitFor(startKWinSession(
            kwin.bus(), std::make_unique<FixedDesktopEntryIndex>(std::vector<DesktopEntry>{})));
        if (!opened.session)
            qWarning("no session: %s", qPrintable(opened.error));
        session = std::move(opened.session);
        return session != nullptr;
    }

    // Opens a window and waits until KWin reports it; its id.
    std::optional<WindowId> open(const QString& appId, QSize size, const QString& title) {
        kwin.openWindow(appId, size, title);
        std::optional<WindowId> found;
        (void)QTest::qWaitFor(
            [&] {
                for (const KWinWindow* w : session->windows().model().windows())
                    if (w->caption == title)
                        found = w->id;
                return found.has_value();
            },
            10000);
        return found;
    }

    // Returns nullopt when either the position or the size cannot be read, so a missing window
    // fails the comparison rather than crashing.
    std::optional<QRectF> frame(WindowId id) {
        auto position = session->windows().windowPosition(id);
        auto size = session->windows().windowSize(id);
        if (!position.ok() || !size.ok())
            return std::nullopt;
        return QRectF(*position.value, *size.value);
    }
};

} // namespace

// Each slot builds its own Desktop, so every test gets a fresh KWin, bus and session.
class KWinSessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString missing = KWinFixture::missingPieces();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("KWin tests skipped: ") + missing));
    }

    // A bus with no KWin on it must produce no session and this exact error. The named connection
    // is dropped afterwards.
    void noKWinGivesNoSession() {
        DBusSession bus;
        QVERIFY(bus.start());
        const QString name = QStringLiteral("no-kwin");
        OpenedKWinSession opened = QCoro::waitFor(startKWinSession(
            QDBusConnection::connectToBus(bus.address(), name),
            std::make_unique<FixedDesktopEntryIndex>(std::vector<DesktopEntry>{})));
        QVERIFY(!opened.session);
        QCOMPARE(opened.error, QStringLiteral("KWin is not on the session bus"));
        QDBusConnection::disconnectFromBus(name);
    }

    void windowsAndApplicationsAreListed() {
        Desktop d;
        QVERIFY2(d.start(), qPrintable(d.kwin.errorText()));
        KWinWindowSystem& windows = d.session->windows();
        // Opening windows is reported as it happens: launches wait on these reports.
        QVERIFY(windows.windowChanges());
        QSignalSpy changes(windows.windowChanges(), &WindowChanges::changed);
        const auto one = d.open(QStringLiteral("org.example.Alpha"), {333, 217}, "Alpha one");
        // At least one change must be signalled by the time the first window is found.
        QVERIFY(!changes.isEmpty());
        const auto two = d.open(QStringLiteral("org.example.Alpha"), {301, 199}, "Alpha two");
        const auto beta = d.open(QStringLiteral("org.example.Beta"), {257, 143}, "Beta");
        QVERIFY(one && two && beta);

        const auto list = windows.windowList();
        QVERIFY(list);
        // Exactly the three opened windows are listed.
        QCOMPARE(list->size(), size_t(3));
        // The newest window is in front.
        QCOMPARE(list->front().title, QStringLiteral("Beta"));
        QCOMPARE(list->front().layer, qint64(0));
        QCOMPARE(list->front().visible, true);
        QCOMPARE(*list->front().frame->width, 257.0);
        QCOMPARE(*list->front().frame->height, 143.0);

        const auto applications = windows.applications();
        QCOMPARE(applications.size(), size_t(2));
        // With no installed entries, the app_id is reported with a "wmclass." prefix. Both Alpha
        // windows belong to one application, so there are two applications, not three.
        QCOMPARE(applications[0].appId, QStringLiteral("wmclass.org.example.Alpha"));
        QCOMPARE(applications[0].role, ApplicationRole::Regular);
        const auto alphaWindows = windows.applicationWindows(applications[0].pid);
        QVERIFY(alphaWindows.ok());
        // The application's windows come back in the order they were opened.
        QCOMPARE(*alphaWindows.value, (std::vector<WindowId>{*one, *two}));
        QCOMPARE(*windows.windowTitle(*two).value, QStringLiteral("Alpha two"));
        // An id no window has gives Unreadable rather than an empty title.
        QCOMPARE(windows.windowTitle(9999).failure, WindowFailure::Unreadable);
    }

    // A second connection calls the session's receiver object directly, posing as KWin.
    void callsFromOtherClientsAreIgnored() {
        Desktop d;
        QVERIFY2(d.start(), qPrintable(d.kwin.errorText()));
        LogCapture log;
        const QString strangerName = QStringLiteral("stranger");
        QDBusConnection stranger = QDBusConnection::connectToBus(d.kwin.busAddress(), strangerName);
        const QString receiver = d.kwin.bus().baseService();
        const QString path = d.session->bridge().objectPath();
        auto callReceiver = [&](const QString& method, const QVariantList& arguments) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                receiver, path, QStringLiteral("org.tavorin.KWinBridge"), method);
            call.setArguments(arguments);
            return stranger.call(call, QDBus::BlockWithGui);
        };
        // A forged window and a stolen poll: neither reaches Tavorin's view of the desktop.
        const QDBusMessage forged = callReceiver(
            QStringLiteral("report"),
            {QStringLiteral(R"({"kind":"window","window":{"id":"forged","caption":"Forged",)"
                            R"("width":10,"height":10}})")});
        // The forged report still gets a normal reply, but the session's window list stays empty.
        QCOMPARE(forged.type(), QDBusMessage::ReplyMessage);
        QVERIFY(d.session->windows().windowList()->empty());
        const QDBusMessage stolen = callReceiver(QStringLiteral("next"), {});
        // The stolen poll returns an empty JSON array, and the log names the stranger's unique bus
        // name.
        QCOMPARE(stolen.arguments().value(0).toString(), QStringLiteral("[]"));
        QVERIFY(log.contains(
            QStringLiteral("KWin: Ignored a call to the receiver from %1, which is not KWin")
                .arg(stranger.baseService())));
        QDBusConnection::disconnectFromBus(strangerName);

        // KWin's own reports still arrive.
        QVERIFY(d.open(QStringLiteral("org.example.Real"), {200, 100}, "Real"));
    }

    // The bridge's script must be loaded while the session lives, and unloaded (polled) once it is
    // destroyed.
    void scriptIsUnloadedWithTheSession() {
        Desktop d;
        QVERIFY2(d.start(), qPrintable(d.kwin.errorText()));
        const QString plugin = d.session->bridge().pluginName();
        auto loaded = [&] {
            QDBusMessage query = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"));
            query.setArguments({plugin});
            return d.kwin.bus().call(query).arguments().value(0).toBool();
        };
        QVERIFY(loaded());
        d.session.reset();
        QVERIFY(QTest::qWaitFor([&] { return !loaded(); }));
    }

    // Registers Alt+L as hotkey 3, then stops KWin. The session must become unavailable and have
    // no window list. After a restart it must signal reconnected within 20 s, start with an empty
    // list because the old windows ended with the old KWin, and see new windows.
    void kwinRestartIsFollowed() {
        Desktop d;
        QVERIFY2(d.start(), qPrintable(d.kwin.errorText()));
        KWinSession& session = *d.session;
        const auto held = session.hotkeys().registerHotkey(3, 37, HotkeyService::altMask);
        QCOMPARE(held.status, HotkeyService::Status::Held);
        QVERIFY(d.open(QStringLiteral("org.example.Before"), {200, 100}, "Before"));

        d.kwin.stopKWin();
        QVERIFY(QTest::qWaitFor([&] { return !session.available(); }));
        QVERIFY(!session.windows().windowList());

        QSignalSpy reconnected(&session, &KWinSession::reconnected);
        QVERIFY2(d.kwin.startKWin(), qPrintable(d.kwin.errorText()));
        QVERIFY(reconnected.wait(20000));
        QVERIFY(session.available());
        QVERIFY(session.windows().windowList()->empty());
        QVERIFY(d.open(QStringLiteral("org.example.After"), {200, 100}, "After"));

        // The hotkey is bound in the new KWin too.
        QSignalSpy presses(&session.hotkeys(), &HotkeyService::pressed);
        QDBusMessage invoke = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/kwin"),
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
        invoke.setArguments(
            {QStringLiteral("Tavorin hotkey 3 (Alt+L)"), QStringLiteral("default")});
        // Invokes the shortcut repeatedly, waiting 200 ms each time, because the binding in the
        // new KWin may not be ready on the first try.
        QVERIFY(QTest::qWaitFor([&] {
            d.kwin.bus().call(invoke);
            return presses.wait(200);
        }));
        // The press carries the hotkey number 3.
        QCOMPARE(presses.first().first().toUInt(), 3u);
    }

    void framesLandExactly_data() {
        QTest::addColumn<QRect>("target");
        // Top-left space: the second output starts at x 1280.
        QTest::newRow("odd size, first output") << QRect(37, 53, 411, 263);
        QTest::newRow("second output") << QRect(1301, 17, 523, 389);
        QTest::newRow("straddling both") << QRect(1111, 401, 333, 217);
        QTest::newRow("tiny") << QRect(5, 7, 97, 61);
    }

    void framesLandExactly() {
        QFETCH(QRect, target);
        Desktop d;
        QVERIFY2(d.start(), qPrintable(d.kwin.errorText()));
        const auto window = d.open(QStringLiteral("org.example.Frames"), {300, 200}, "Frames");
        QVERIFY(window);
        QCoro::waitFor(d.session->windows().setWindowFrame(*window, target));
        QCOMPARE(d.frame(*window), std::optional<QRectF>(target));
    }

    void minimisedAndDesktopStateRoundTrips() {
        Desktop d;
        QVERIFY2(d.start(), qPrintable(d.kwin.errorText()));
        const auto window = d.open(QStringLiteral("org.example.State"), {300, 200}, "State");
        QVERIFY(window);
        KWinWindowSystem& windows = d.session->windows();

        windows.setWindowMinimized(*window, true);
        QVERIFY(QTest::qWaitFor([&] { return windows.windowMinimized(*window).value == true; }));
        windows.setWindowMinimized(*window, false);
        QVERIFY(QTest::qWaitFor([&] { return windows.windowMinimized(*window).value == false; }));

        // A fresh KWin has one virtual desktop.
        QCOMPARE(windows.desktopCount(), std::optional<qint64>(1));
        QDBusMessage create = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/VirtualDesktopManager"),
            QStringLiteral("org.kde.KWin.VirtualDesktopManager"), QStringLiteral("createDesktop"));
        // Creates a desktop at position 1 named "Second"; the window must stay on desktop 0.
        create.setArguments({1u, QStringLiteral("Second")});
        QCOMPARE(d.kwin.bus().call(create).type(), QDBusMessage::ReplyMessage);
        QVERIFY(QTest::qWaitFor([&] { return windows.desktopCount() == 2; }));
        QCOMPARE(windows.windowDesktop(*window).value, std::optional<qint64>(0));
        windows.setWindowDesktop(*window, 1);
        QVERIFY(QTest::qWaitFor([&] { return windows.windowDesktop(*window).value == 1; }));
        // allDesktops must round-trip through KWin as well as a single desktop does.
        windows.setWindowDesktop(*window, WindowSystem::allDesktops);
        QVERIFY(QTest::qWaitFor(
            [&] { return windows.windowDesktop(*window).value == WindowSystem::allDesktops; }));
    }

    void screensAreNamedInBottomLeftSpace() {
        Desktop d;
        QVERIFY2(d.start(), qPrintable(d.kwin.errorText()));
        const auto screens = d.session->screens().screens();
        QCOMPARE(screens.size(), size_t(2));
        // Virtual outputs are named Virtual-0 and Virtual-1 and sit side by side, matching the
        // fixture's two 1280x800 outputs.
        QCOMPARE(screens[0].name, QStringLiteral("Virtual-0"));
        QCOMPARE(screens[1].name, QStringLiteral("Virtual-1"));
        QCOMPARE(screens[0].frame, QRectF(0, 0, 1280, 800));
        QCOMPARE(screens[1].frame, QRectF(1280, 0, 1280, 800));
        QVERIFY(screens[0].number != screens[1].number);
        // The session must report that it can manage windows.
        QVERIFY(d.session->trust().canManageWindows());
    }

    void hotkeyIsBoundAndReportsPresses() {
        Desktop d;
        QVERIFY2(d.start(), qPrintable(d.kwin.errorText()));
        LogCapture log;
        KWinHotkeyService& hotkeys = d.session->hotkeys();
        // 37 is L.
        const auto held =
            hotkeys.registerHotkey(7, 37, HotkeyService::superMask | HotkeyService::shiftMask);
        QCOMPARE(held.status, HotkeyService::Status::Held);
        QVERIFY(log.contains(
            QStringLiteral("KWin: Bound Shift+Meta+L to hotkey 7 as a KWin global shortcut")));
        // The same combination for a second hotkey number is already taken by hotkey 7.
        QCOMPARE(hotkeys.registerHotkey(8, 37, HotkeyService::superMask | HotkeyService::shiftMask)
                     .status,
                 HotkeyService::Status::AlreadyTaken);
        // KWin closes windows with Alt+F4 (118 is F4).
        QCOMPARE(hotkeys.registerHotkey(11, 118, HotkeyService::altMask).status,
                 HotkeyService::Status::AlreadyTaken);
        // An unknown key code gives InvalidCombination.
        QCOMPARE(hotkeys.registerHotkey(9, 0xFFF, 0).status,
                 HotkeyService::Status::InvalidCombination);

        // kglobalaccel (inside KWin) holds the combination for the script's action.
        const QString name = QStringLiteral("Tavorin hotkey 7 (Shift+Meta+L)");
        QDBusMessage query = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
            QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("shortcut"));
        query.setArguments({QStringList{"kwin", name, "KWin", name}});
        // Qt's Shift (0x02000000) and Meta (0x10000000) modifiers with Qt::Key_L (0x4c): the
        // single key sequence kglobalaccel should hold for the action.
        const int shiftMetaL = 0x02000000 | 0x10000000 | 0x4c;
        // Polls because the script registers the shortcut asynchronously.
        QVERIFY(QTest::qWaitFor([&] {
            const QDBusMessage reply = d.kwin.bus().call(query);
            return reply.type() == QDBusMessage::ReplyMessage &&
                   qdbus_cast<QList<int>>(reply.arguments().value(0)) == QList<int>{shiftMetaL};
        }));

        // kglobalaccel fires the shortcut as the key press would; the press comes back once,
        // and not at all after the hotkey is released.
        QSignalSpy presses(&hotkeys, &HotkeyService::pressed);
        QDBusMessage invoke = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/kwin"),
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
        invoke.setArguments({name, QStringLiteral("default")});
        QCOMPARE(d.kwin.bus().call(invoke).type(), QDBusMessage::ReplyMessage);
        QVERIFY(presses.wait());
        QCOMPARE(presses.size(), 1);
        QCOMPARE(presses.first().first().toUInt(), 7u);
        // After release, the same invoke still gets a reply from kglobalaccel, but must produce no
        // press.
        hotkeys.unregisterHotkey(*held.reference);
        QCOMPARE(d.kwin.bus().call(invoke).type(), QDBusMessage::ReplyMessage);
        // A second hotkey's press, fired after it, marks when the first one's would have come.
        const auto marker = hotkeys.registerHotkey(10, 37, HotkeyService::controlMask);
        QCOMPARE(marker.status, HotkeyService::Status::Held);
        invoke.setArguments(
            {QStringLiteral("Tavorin hotkey 10 (Ctrl+L)"), QStringLiteral("default")});
        QVERIFY(QTest::qWaitFor([&] {
            d.kwin.bus().call(invoke);
            return presses.wait(200);
        }));
        // Exactly two presses, the last from hotkey 10, show that the invoke after release added
        // none.
        QCOMPARE(presses.size(), 2);
        QCOMPARE(presses.last().first().toUInt(), 10u);
    }
};

QTEST_GUILESS_MAIN(KWinSessionTest)
#include "KWinSessionTest.moc"
