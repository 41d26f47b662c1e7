// Global hotkeys on a real X server: presses made with XTest (xdotool) reach the registered
// combination whatever the lock keys say, and a combination another client holds is refused.
#include "engine/LayoutEngine.h"
#include "platform/X11Fixture.h"
#include "platform/x11/X11DisplayKeeper.h"
#include "platform/x11/X11HotkeyService.h"
#include "support/Clock.h"
#include "triggers/HotkeyManager.h"
#include "triggers/KeyCombination.h"

#include "support/Log.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Masks in the service's own bits, which registerHotkey takes, as opposed to the modifierFlag bits
// that layouts store.
constexpr quint16 superShift = HotkeyService::superMask | HotkeyService::shiftMask;

// Runs a peer tool on the test's server and waits for it to finish.
bool runOn(const XHarness& harness, const QString& program, const QStringList& arguments) {
    // The harness environment points the tool at the test's X server. Success needs a normal exit
    // with code 0 within 10 seconds; a timeout, crash or missing program counts as failure.
    QProcess process;
    process.setProcessEnvironment(harness.environment());
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Sends a key sequence through xdotool, such as "super+shift+1", pressing and releasing it on the
// test server.
bool xdotoolKey(const XHarness& harness, const QString& keys) {
    return runOn(harness, QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// Reads the lock state from xset's report. When xset fails or times out the output lacks the
// pattern, so this gives false.
bool numLockIsOn(const XHarness& harness) {
    QProcess process;
    process.setProcessEnvironment(harness.environment());
    process.start(QStringLiteral("xset"), {QStringLiteral("q")});
    process.waitForFinished(10000);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    return out.contains(QRegularExpression(QStringLiteral("Num Lock:\\s+on")));
}

// Wraps an X11Desktop. service points into the desktop's platform, so it is usable only after
// start() succeeds and while the desktop lives.
struct HotkeyDesktop {
    // Grabs need no window manager; moving windows does.
    explicit HotkeyDesktop(bool withWindowManager = false)
        : desktop(withWindowManager ? XHarness::Options{}
                                    : XHarness::Options{QSize(1280, 800), {}}) {}

    X11Desktop desktop;
    X11HotkeyService* service = nullptr;

    bool start() {
        if (!desktop.start())
            return false;
        service = &desktop.platform->hotkeys();
        return true;
    }
};

} // namespace

class X11HotkeyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a virtual key code, a service mask, the xdotool keys that should fire it, and
    // whether NumLock is turned on first. The CapsLock row is picked out by its data tag in the
    // test body.
    void pressReachesRegistration_data() {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("numLock");
        QTest::newRow("super+shift+1") << 18 << int(superShift) << "super+shift+1" << false;
        // Not ctrl+alt+Fn: the server itself takes those to switch terminals.
        QTest::newRow("ctrl+shift+F5")
            << 96 << int(HotkeyService::controlMask | HotkeyService::shiftMask) << "ctrl+shift+F5"
            << false;
        QTest::newRow("alt+space") << 49 << int(HotkeyService::altMask) << "alt+space" << false;
        QTest::newRow("NumLock on") << 18 << int(superShift) << "super+shift+1" << true;
        QTest::newRow("CapsLock on") << 0 << int(HotkeyService::controlMask) << "ctrl+a" << false;
    }
    void pressReachesRegistration() {
        QFETCH(int, keyCode);
        QFETCH(int, mask);
        QFETCH(QString, keys);
        QFETCH(bool, numLock);
        HotkeyDesktop d;
        QVERIFY2(d.start(), qPrintable(d.desktop.harness.errorText()));
        QSignalSpy pressed(d.service, &HotkeyService::pressed);
        // 42 is the id that the pressed signal reports back.
        const auto registration = d.service->registerHotkey(42, quint16(keyCode), quint16(mask));
        QCOMPARE(registration.status, HotkeyService::Status::Held);
        QVERIFY(registration.reference);
        // Turning NumLock on adds its modifier to every later press. The registration made before
        // it must still fire, and the service must report a nonzero NumLock bit.
        if (numLock) {
            QVERIFY(xdotoolKey(d.desktop.harness, QStringLiteral("Num_Lock")));
            QVERIFY(numLockIsOn(d.desktop.harness));
            QVERIFY(d.service->numLockModifier() != 0);
        }
        // Caps Lock is switched on the same way, adding the lock modifier to the ctrl+a press.
        if (QByteArray(QTest::currentDataTag()) == "CapsLock on")
            QVERIFY(xdotoolKey(d.desktop.harness, QStringLiteral("Caps_Lock")));
        QVERIFY(xdotoolKey(d.desktop.harness, keys));
        // waitUntil polls until a signal arrives. The exact count then shows that one press gave
        // one signal.
        QVERIFY(waitUntil([&] { return pressed.size() >= 1; }));
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed.at(0).at(0).toUInt(), 42u);

        // The same key with other modifiers, or after release, is not the combination.
        QVERIFY(xdotoolKey(d.desktop.harness, QStringLiteral("super+1")));
        d.service->unregisterHotkey(*registration.reference);
        QVERIFY(xdotoolKey(d.desktop.harness, keys));
        QTest::qWait(200);
        QCOMPARE(pressed.size(), 1);
    }

    // The X server restarts on the same display: the connection comes back by itself and
    // the hotkeys held before work again, without restarting Tavorin.
    void hotkeysWorkAfterTheServerRestarts() {
        HotkeyDesktop d;
        QVERIFY2(d.start(), qPrintable(d.desktop.harness.errorText()));
        X11Connection& connection = d.desktop.platform->connection();
        // The keeper lives for the whole test, so displayAvailable can be asked after the restart.
        X11DisplayKeeper keeper(connection, 50);
        QSignalSpy pressed(d.service, &HotkeyService::pressed);
        QSignalSpy reconnected(&connection, &X11Connection::reconnected);
        QCOMPARE(d.service->registerHotkey(42, 18, superShift).status, HotkeyService::Status::Held);

        // The server restarts on the same display. The wait of up to 20 seconds expects exactly
        // one reconnected signal.
        QVERIFY2(d.desktop.harness.restartServer(), qPrintable(d.desktop.harness.errorText()));
        QVERIFY(waitUntil([&] { return reconnected.size() == 1; }, 20000));
        QVERIFY(keeper.displayAvailable());
        // Id 42 was registered on the old server, yet the press reaches it, so held combinations
        // are grabbed again after reconnecting.
        QVERIFY(xdotoolKey(d.desktop.harness, QStringLiteral("super+shift+1")));
        QVERIFY(waitUntil([&] { return pressed.size() >= 1; }));
        QCOMPARE(pressed.at(0).at(0).toUInt(), 42u);
        // New registrations go to the new server too.
        QCOMPARE(d.service->registerHotkey(43, 19, superShift).status, HotkeyService::Status::Held);
    }

    void combinationHeldByAnotherClientIsRefused() {
        HotkeyDesktop d;
        QVERIFY2(d.start(), qPrintable(d.desktop.harness.errorText()));
        // The harness's own connection plays the other program and grabs Super+Shift+2 first.
        xcb_connection_t* other = d.desktop.harness.connection();
        // Grabs take keycodes, so the keycode carrying keysym 2 on this server is looked up. The
        // returned array is released with free, and the symbol table with xcb_key_symbols_free.
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_2);
        QVERIFY(codes && codes[0] != XCB_NO_SYMBOL);
        const xcb_keycode_t two = codes[0];
        free(codes);
        xcb_key_symbols_free(symbols);
        // xcb_request_check returns null when the grab succeeded, so the other connection holds
        // Mod4+Shift+2 on the root window before the service tries.
        QVERIFY(!xcb_request_check(other,
                                   xcb_grab_key_checked(other, 1, d.desktop.harness.root(),
                                                        XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT, two,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

        LogCapture log;
        QSignalSpy pressed(d.service, &HotkeyService::pressed);
        // Code 19 with Super+Shift is the combination the other connection holds, as the press of
        // super+shift+2 below relies on.
        const auto refused = d.service->registerHotkey(7, 19, superShift);
        QVERIFY(refused.status != HotkeyService::Status::Held);
        QVERIFY(!refused.reference);
        QVERIFY(log.containsPrefix("X11HotkeyService: Key combination is held by another program"));

        // Nothing was taken from the other client: its grab still gets the press.
        QVERIFY(xdotoolKey(d.desktop.harness, QStringLiteral("super+shift+2")));
        bool otherGotIt = false;
        // Drains every queued event on the other connection at each poll and frees each one.
        // Masking with 0x7f clears the bit the server sets on sent events, so the type compares as
        // a key press either way.
        QVERIFY(waitUntil([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(other)) {
                if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                    otherGotIt = true;
                free(event);
            }
            return otherGotIt;
        }));
        QCOMPARE(pressed.size(), 0);
        // A combination of ours is refused the second time too, and the first one keeps working.
        const auto first = d.service->registerHotkey(8, 20, superShift);
        QCOMPARE(first.status, HotkeyService::Status::Held);
        QCOMPARE(d.service->registerHotkey(9, 20, superShift).status,
                 HotkeyService::Status::AlreadyTaken);
        QVERIFY(xdotoolKey(d.desktop.harness, QStringLiteral("super+shift+3")));
        // Waiting for exactly one signal with id 8 shows the refused second registration added no
        // signal of its own.
        QVERIFY(waitUntil([&] { return pressed.size() == 1; }));
        QCOMPARE(pressed.at(0).at(0).toUInt(), 8u);
    }

    void grabsFollowKeyboardMappingChanges() {
        HotkeyDesktop d;
        QVERIFY2(d.start(), qPrintable(d.desktop.harness.errorText()));
        QSignalSpy pressed(d.service, &HotkeyService::pressed);
        // ctrl with code 0 is ctrl+a, grabbed on the keycode "a" has before the mapping changes.
        QCOMPARE(d.service->registerHotkey(5, 0, HotkeyService::controlMask).status,
                 HotkeyService::Status::Held); // ctrl+a
        // Move "a" to another key: the grab must follow it there.
        LogCapture log;
        // xmodmap moves "a" to another keycode. The service must notice the mapping change, grab
        // the moved hotkey again and log how many of the moved ones it grabbed.
        QVERIFY(runOn(d.desktop.harness, QStringLiteral("xmodmap"),
                      {QStringLiteral("-e"), QStringLiteral("keycode 38 = q Q"),
                       QStringLiteral("-e"), QStringLiteral("keycode 24 = a A")}));
        QVERIFY(waitUntil([&] {
            return log.contains("X11HotkeyService: Keyboard mapping changed; grabbed 1 of 1 "
                                "moved hotkeys again");
        }));
        // The press now comes from the new keycode, so it reaches id 5 only if the grab moved.
        QVERIFY(xdotoolKey(d.desktop.harness, QStringLiteral("ctrl+a")));
        QVERIFY(waitUntil([&] { return pressed.size() == 1; }));
    }

    void pressAppliesItsLayoutToRealWindows() {
        HotkeyDesktop d(/*withWindowManager=*/true);
        QVERIFY2(d.start(), qPrintable(d.desktop.harness.errorText()));
        ClientWindowSpec spec;
        spec.title = QStringLiteral("Hotkey target");
        spec.geometry = QRect(120, 140, 420, 300);
        const auto window = d.desktop.open(d.desktop.client(), spec);
        QVERIFY(window);
        ManualClock clock(QDateTime::currentDateTime());
        // The engine captures the one open window's frame into a layout named Desk.
        LayoutEngine engine(d.desktop.platform->platform(), nullptr, clock);
        auto layout = engine.captureCurrentLayout(QStringLiteral("Desk"), QStringLiteral("star"));
        QVERIFY(layout && layout->windows.size() == 1);
        // The window's frame before the move, which the hotkey must bring back.
        const auto saved = d.desktop.harness.rootFrame(*window);
        QVERIFY(saved);

        // The user moves the window away.
        QVERIFY(runOn(d.desktop.harness, QStringLiteral("xdotool"),
                      {QStringLiteral("windowmove"), QString::number(*window),
                       QStringLiteral("700"), QStringLiteral("420")}));
        // Waits until the move is visible, so the later equality can only come from applying the
        // layout.
        QVERIFY(waitUntil([&] { return d.desktop.harness.rootFrame(*window) != saved; }));

        // Layouts store modifierFlag bits and a virtual key code; the display string is built from
        // the same flags and code.
        layout->hotkeyModifiers = modifierFlag::command | modifierFlag::shift;
        layout->hotkeyKeyCode = 18; // 1
        layout->hotkey = hotkeyDisplayString(*layout->hotkeyModifiers, 18);
        std::vector<Layout> layouts{*layout};
        QStringList marked;
        // Access gives the full list, a lookup by id that knows only this layout, and a callback
        // that records every id it is given.
        LayoutAccess access{[&] { return layouts; },
                            [&](const QUuid& id) -> std::optional<Layout> {
                                if (id == layouts[0].id)
                                    return layouts[0];
                                return std::nullopt;
                            },
                            [&](const QUuid& id) { marked << id.toString(); }};
        // A press applies the layout through the real engine, so the window is moved on the X
        // server.
        HotkeyManager manager(*d.service, access, [&engine](Layout l) {
            return engine.applyLayout(std::move(l), false);
        });
        // Registers each layout from the access list; exactly one registration must result.
        manager.registerAllHotkeys();
        QCOMPARE(manager.registeredHotkeys().size(), 1u);

        QVERIFY(xdotoolKey(d.desktop.harness, QStringLiteral("super+shift+1")));
        // Allows up to 10 seconds for the window to return to the captured frame.
        QVERIFY2(waitUntil([&] { return d.desktop.harness.rootFrame(*window) == saved; }, 10000),
                 "the window did not go back to its saved frame");
        // After the press the manager calls the third access callback once, with the layout's id.
        QVERIFY(waitUntil([&] { return marked.size() == 1; }));
    }

    void superShiftLReachesQuickSwitcher() {
        HotkeyDesktop d;
        QVERIFY2(d.start(), qPrintable(d.desktop.harness.errorText()));
        // Default access and no apply callback; the quick switcher hotkey uses neither.
        HotkeyManager manager(*d.service, {}, {});
        QSignalSpy toggles(&manager, &HotkeyManager::quickSwitcherToggleRequested);
        // Registers Super+Shift+L. xdotool presses lowercase l, the keysym that letter grabs are
        // made on.
        manager.registerQuickSwitcherHotkey();
        QVERIFY(manager.hasQuickSwitcherHotkey());
        QVERIFY(xdotoolKey(d.desktop.harness, QStringLiteral("super+shift+l")));
        QVERIFY(waitUntil([&] { return toggles.size() == 1; }));
    }
};

QTEST_MAIN(X11HotkeyTest)
#include "X11HotkeyTest.moc"
