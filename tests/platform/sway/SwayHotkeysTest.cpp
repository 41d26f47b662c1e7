// Hotkeys on sway: combinations named as bindsym reads them, combinations the configuration
// already binds refused, presses reported only for our own bindings (a press made with wtype
// on a real headless sway), and bindings removed when released.
#include "SwayHarness.h"

#include "platform/sway/SwayHotkeyService.h"
#include "platform/sway/SwayKeyCombination.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Key codes in the numbering that swayKeyCombination reads. The rows below tie this one to the
// name "l" and keyReturn to "Return".
constexpr quint16 keyL = 37;
constexpr quint16 keyQ = 12;
constexpr quint16 keyReturn = 36;
// Both modifier bits together. combinationNames shows they read as "Mod4+Shift".
constexpr quint16 superShift = HotkeyService::superMask | HotkeyService::shiftMask;

} // namespace

// Each test calls startDesktop, which starts the harness and this test's own connection the first
// time, and later tests share them. cleanupTestCase tears them down.
class SwayHotkeysTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SwayHarness> harness_;
    // A connection of the test's own on the harness socket, separate from harness_->ipc(). Every
    // SwayHotkeyService here is built on it.
    std::unique_ptr<SwayIpc> ipc_;

private Q_SLOTS:
    void combinationNames_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("name");
        QTest::newRow("super shift L") << int(keyL) << int(superShift) << "Mod4+Shift+l";
        // The modifiers come out in this fixed order, Mod4, Control, Mod1, Shift.
        QTest::newRow("all four") << int(keyReturn)
                                  << int(superShift | HotkeyService::controlMask |
                                         HotkeyService::altMask)
                                  << "Mod4+Control+Mod1+Shift+Return";
        // A key with no name yields nullopt, which value_or turns into the empty string this row
        // expects.
        QTest::newRow("no such key") << 0xFFFF << int(superShift) << QString();
    }
    void combinationNames() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, name);
        // value_or lets one QString column cover both a name and a refusal.
        QCOMPARE(swayKeyCombination(quint16(key), quint16(modifiers)).value_or(QString()), name);
    }

    void configBindingsAreFound_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("combination");
        QTest::addColumn<bool>("bound");
        QTest::newRow("variable") << "set $mod Mod4\nbindsym $mod+Shift+l exec x"
                                  << "Mod4+Shift+l" << true;
        // Leading blanks, a --release flag, the aliases Super and Ctrl and an upper-case key must
        // all reduce to the same form as "Mod4+Control+l".
        QTest::newRow("flags and aliases") << "  bindsym --release  Super+Ctrl+L  kill"
                                           << "Mod4+Control+l" << true;
        QTest::newRow("other key") << "bindsym Mod4+Shift+k kill"
                                   << "Mod4+Shift+l" << false;
        // $m is a prefix of $mod, so substituting $m inside "$mod" would give the wrong
        // combination. Only Mod4+l counts as bound.
        QTest::newRow("a longer variable is not cut short")
            << "set $m Mod1\nset $mod Mod4\nbindsym $mod+l kill"
            << "Mod4+l" << true;
        QTest::newRow("comment") << "# bindsym Mod4+l kill"
                                 << "Mod4+l" << false;
    }
    void configBindingsAreFound() {
        QFETCH(QString, config);
        QFETCH(QString, combination);
        QFETCH(bool, bound);
        // Both sides go through the same normalization, so a match depends on the combination and
        // not on its spelling. A count above zero means bound.
        QCOMPARE(swayBoundCombinations(config).count(normalizedSwayCombination(combination)) > 0,
                 bound);
    }

    // Only a binding event naming a hotkey this process holds, in exactly the bound form,
    // is a press.
    void onlyOurBindingsArePresses_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("ours") << "nop tavorin-hotkey 7" << true;
        QTest::newRow("another id") << "nop tavorin-hotkey 8" << false;
        // Extra text after the hotkey id means the command is no longer exactly the bound form, so
        // no press.
        QTest::newRow("trailing command") << "nop tavorin-hotkey 7; exec true" << false;
        QTest::newRow("too long a number") << "nop tavorin-hotkey 77777777777777" << false;
        QTest::newRow("other binding") << "kill" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Every row registers id 7 on the same combination and expects Held. The service from the
    // previous row must therefore no longer hold it in sway.
    void onlyOurBindingsArePresses() {
        QFETCH(QString, command);
        QFETCH(bool, pressed);
        if (!harness_)
            startDesktop();
        SwayHotkeyService hotkeys(*ipc_);
        const auto held = hotkeys.registerHotkey(7, keyL, superShift);
        QCOMPARE(held.status, HotkeyService::Status::Held);
        QSignalSpy presses(&hotkeys, &HotkeyService::pressed);
        QJsonObject binding;
        binding.insert(QStringLiteral("command"), command);
        hotkeys.handleBinding(QJsonObject{{QStringLiteral("change"), QStringLiteral("run")},
                                          {QStringLiteral("binding"), binding}});
        // A binding that is a number rather than an object must be ignored without a press.
        // Otherwise the count would be off by one.
        hotkeys.handleBinding(QJsonObject{{QStringLiteral("binding"), 5}});
        QCOMPARE(presses.size(), pressed ? 1 : 0);
    }

    // Requires wtype. It presses Super and Shift, types l, then releases Shift and Super, with the
    // harness's client environment so the keys reach that compositor.
    void pressOnRealCompositor() {
        if (QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty())
            QSKIP("wtype is not installed: no key can be pressed on a headless sway");
        if (!harness_)
            startDesktop();
        SwayHotkeyService hotkeys(*ipc_);
        QSignalSpy presses(&hotkeys, &HotkeyService::pressed);
        const auto held = hotkeys.registerHotkey(3, keyL, superShift);
        QCOMPARE(held.status, HotkeyService::Status::Held);
        QVERIFY(held.reference);
        QProcess wtype;
        wtype.setProcessEnvironment(harness_->clientEnvironment());
        wtype.start(QStringLiteral("wtype"),
                    {"-M", "logo", "-M", "shift", "l", "-m", "shift", "-m", "logo"});
        QVERIFY(wtype.waitForFinished(10000));
        // The binding event arrives asynchronously over the IPC connection, so the test waits for
        // the signal rather than checking at once.
        QVERIFY(presses.wait(5000));
        QCOMPARE(presses.first().first().toUInt(), 3u);
        // Released: the compositor holds the combination no more.
        hotkeys.unregisterHotkey(*held.reference);
        // After unregistering, unbindsym is expected to fail, because sway no longer has that
        // binding to remove.
        QVERIFY(!harness_->command(QStringLiteral("unbindsym Mod4+Shift+l")));
    }

    void takenCombinationsAreRefused() {
        if (!harness_)
            startDesktop();
        SwayHotkeyService hotkeys(*ipc_);
        // Held by the configuration.
        QCOMPARE(hotkeys.registerHotkey(1, keyQ, superShift).status,
                 HotkeyService::Status::AlreadyTaken);
        const auto first = hotkeys.registerHotkey(1, keyL, superShift);
        QCOMPARE(first.status, HotkeyService::Status::Held);
        // A second id asking for a combination this service already holds is refused like one
        // bound by the configuration.
        QCOMPARE(hotkeys.registerHotkey(2, keyL, superShift).status,
                 HotkeyService::Status::AlreadyTaken);
        QCOMPARE(hotkeys.registerHotkey(2, 0xFFFF, superShift).status,
                 HotkeyService::Status::InvalidCombination);
    }

    // The connection is closed before the harness, and so the compositor, goes away.
    void cleanupTestCase() {
        ipc_.reset();
        harness_.reset();
    }

private:
    // Skips when sway or foot is missing. Otherwise it starts the harness, reports its error text
    // on failure, and connects ipc_.
    void startDesktop() {
        if (const QString missing = SwayHarness::missingPrograms(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("sway tests skipped, ") + missing));
        harness_ = std::make_unique<SwayHarness>();
        QVERIFY2(harness_->start(), qPrintable(harness_->errorText()));
        ipc_ = std::make_unique<SwayIpc>(harness_->socketPath());
        QVERIFY(ipc_->open());
    }
};

// No GUI is needed, but QSignalSpy::wait and the socket need the event loop this provides.
QTEST_GUILESS_MAIN(SwayHotkeysTest)
#include "SwayHotkeysTest.moc"
