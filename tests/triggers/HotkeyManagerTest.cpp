// Layout hotkeys over the simulated hotkey service: identifiers, registration rules, log lines
// and what a press does.
#include "triggers/HotkeyManager.h"
#include "platform/sim/SimHotkeyService.h"
#include "support/Clock.h"
#include "support/Log.h"
#include "triggers/KeyCombination.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavorin;

namespace {

// Short names for the modifier flags that layouts store. The simulated service is pressed with the
// converted mask instead, so for example cmd alone is pressed as 0x0100 (see
// carbonModifiers_data).
constexpr quint64 cmd = modifierFlag::command;
constexpr quint64 shift = modifierFlag::shift;
constexpr quint64 ctrl = modifierFlag::control;
constexpr quint64 opt = modifierFlag::option;

// A task that has already finished, so the recording apply in Fixture completes at once and leaves
// nothing pending for the manager to wait on.
QCoro::Task<> done() {
    co_return;
}

// A layout store stand-in and a recording apply.
struct Fixture {
    // A fixed clock, so the layouts that add() builds through Layout::make do not depend on the
    // wall clock.
    ManualClock clock{QDateTime(QDate(2026, 6, 1), QTime(9, 0))};
    std::vector<Layout> layouts;
    QStringList applied;
    QStringList marked; // names, in markApplied order
    SimHotkeyService service;
    // Members are built in declaration order. The log capture and the service must exist before
    // the manager, which holds the service and logs its "Event handler installed" line while it is
    // being constructed.
    LogCapture log;
    // The apply callback only records the layout's name and hands back the finished task from
    // done().
    HotkeyManager manager{service, access(), [this](Layout l) {
                              applied << l.name;
                              return done();
                          }};

    // Three callbacks over `layouts`: list all, find one by id (returning a copy), and record the
    // name of the layout marked applied. Each reads the vector at call time, so a test that
    // renames or clears layouts after registering changes what a later press finds.
    LayoutAccess access() {
        return {[this] { return layouts; },
                [this](const QUuid& id) -> std::optional<Layout> {
                    for (const auto& l : layouts)
                        if (l.id == id)
                            return l;
                    return std::nullopt;
                },
                [this](const QUuid& id) {
                    for (const auto& l : layouts)
                        if (l.id == id)
                            marked << l.name;
                }};
    }

    // The label is filled in only when both modifiers and key code are present and withText is
    // set, so tests can make layouts without a stored label. It returns a reference to the stored
    // element so tests can edit what the access callbacks return.
    Layout& add(const QString& name, std::optional<quint64> modifiers,
                std::optional<quint16> keyCode, bool withText = true) {
        Layout l = Layout::make(name, QStringLiteral("star"), {}, {}, clock);
        l.hotkeyModifiers = modifiers;
        l.hotkeyKeyCode = keyCode;
        if (withText && modifiers && keyCode)
            l.hotkey = hotkeyDisplayString(*modifiers, *keyCode);
        layouts.push_back(l);
        return layouts.back();
    }
};

} // namespace

class HotkeyManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each modifier maps to its own bit: command 0x0100, shift 0x0200, option 0x0800 and control
    // 0x1000. So command|shift gives 0x0300 and all four give 0x1B00. Caps lock, function and any
    // stray low bits contribute nothing.
    void carbonModifiers_data() {
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<int>("mask");
        QTest::newRow("command shift") << (cmd | shift) << 0x0300;
        QTest::newRow("option") << opt << 0x0800;
        QTest::newRow("all four") << (cmd | shift | opt | ctrl) << 0x1B00;
        QTest::newRow("caps lock alone") << modifierFlag::capsLock << 0;
        QTest::newRow("function alone") << modifierFlag::function << 0;
        QTest::newRow("control with stray bits") << (ctrl | 0xFFFFull) << 0x1000;
    }
    void carbonModifiers() {
        QFETCH(quint64, flags);
        QFETCH(int, mask);
        QCOMPARE(int(HotkeyManager::carbonModifiers(flags)), mask);
    }

    void constructionInstallsHandler() {
        LogCapture log;
        SimHotkeyService service;
        // Empty access and apply callbacks are enough for this test. Construction alone writes one
        // log line, and identifiers start at 1.
        HotkeyManager manager(service, {}, {});
        QCOMPARE(log.lines(), QStringList{"HotkeyManager: Event handler installed"});
        QCOMPARE(manager.nextHotkeyID(), 1u);
    }

    // Each registration attempt takes the next identifier, even when it fails, and identifiers are
    // never reused. A gets 1, B gets 2 (refused because key 18 with 0x0100 is held elsewhere) and
    // C gets 3, leaving 4. After the reset empties the map, A gets 4 rather than 1.
    void identifiersCountUpAcrossFailuresAndResets() {
        Fixture f;
        f.service.holdElsewhere(18, 0x0100);
        const Layout a = f.add("A", cmd, 0);
        const Layout b = f.add("B", cmd, 18); // held elsewhere: fails
        const Layout c = f.add("C", cmd, 1);
        f.manager.registerHotkey(a);
        f.manager.registerHotkey(b);
        f.manager.registerHotkey(c);
        QCOMPARE(f.manager.nextHotkeyID(), 4u);
        QCOMPARE(f.manager.hotkeyIDToLayoutID().at(1), a.id);
        QCOMPARE(f.manager.hotkeyIDToLayoutID().at(2), b.id); // failed, still mapped
        QCOMPARE(f.manager.hotkeyIDToLayoutID().at(3), c.id);
        QCOMPARE(f.manager.registeredHotkeys().size(), 2u);
        f.manager.unregisterAllHotkeys();
        QVERIFY(f.manager.registeredHotkeys().empty());
        QVERIFY(f.manager.hotkeyIDToLayoutID().empty());
        QVERIFY(f.service.held().empty());
        f.manager.registerHotkey(a);
        QCOMPARE(f.manager.hotkeyIDToLayoutID().begin()->first, 4u);
    }

    // Registering all first unregisters everything. Layouts lacking modifiers or a key code are
    // skipped silently. Each other layout logs its success, or its failure with the service
    // status, and the count of successes comes last. Work takes id 1 and Clash takes id 2, so the
    // next id is 3.
    void registerAllLogsEachOutcomeAndCountsSuccesses() {
        Fixture f;
        f.add("Plain", std::nullopt, std::nullopt);
        f.add("Work", cmd | shift, 18);
        f.add("Clash", cmd | shift, 18); // same combination: second one fails
        f.add("Key only", std::nullopt, 5);
        f.add("Mods only", ctrl, std::nullopt);
        f.log.clear();
        f.manager.registerAllHotkeys();
        const QString work = hotkeyDisplayString(cmd | shift, 18);
        QCOMPARE(
            f.log.lines(),
            (QStringList{"HotkeyManager: Unregistered all hotkeys",
                         "HotkeyManager: Registered hotkey '" + work + "' for layout 'Work'",
                         "HotkeyManager: Failed to register hotkey for 'Clash' - status: -9878",
                         "HotkeyManager: Registered 1 hotkeys"}));
        // Layouts lacking either field consumed no identifier.
        QCOMPARE(f.manager.nextHotkeyID(), 3u);
    }

    void missingTextLogsQuestionMark() {
        Fixture f;
        // Without a stored label the log line shows '?' in place of the combination.
        const Layout l = f.add("Bare", opt, 3, /*withText=*/false);
        f.manager.registerHotkey(l);
        QVERIFY(f.log.contains("HotkeyManager: Registered hotkey '?' for layout 'Bare'"));
    }

    // A label stored by an earlier version, in symbols, is logged as the combination held.
    void storedSymbolLabelIsLoggedInWords() {
        // The log text comes from the modifiers and key code, not from l.hotkey: cmd|shift with
        // key 18 gives Super+Shift+1.
        Fixture f;
        Layout& l = f.add("Old", cmd | shift, 18);
        l.hotkey = QStringLiteral("\u21E7\u23181");
        f.manager.registerHotkey(l);
        QVERIFY2(
            f.log.contains("HotkeyManager: Registered hotkey 'Super+Shift+1' for layout 'Old'"),
            qPrintable(f.log.lines().join('\n')));
    }

    // A combination another program holds is refused in a sentence naming it, or naming the
    // layout that holds it; the status says which.
    void refusalReasons_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("reason");
        // An empty holder gives the sentence about another program; a non-empty one names the
        // layout that holds the combination.
        QTest::newRow("another program") << int(hotkeyStatus::alreadyTaken) << QString()
                                         << "Another program already uses Super+Alt+1.";
        QTest::newRow("another layout") << int(hotkeyStatus::alreadyTaken) << "Work"
                                        << "Layout 'Work' already uses Super+Alt+1.";
        QTest::newRow("not on this desktop") << int(hotkeyStatus::invalidCombination) << QString()
                                             << "This desktop cannot take Super+Alt+1 as a hotkey.";
        QTest::newRow("no desktop") << int(hotkeyStatus::unavailable) << QString()
                                    << "Tavorin cannot reach the desktop to take Super+Alt+1.";
        // A status none of the known values match falls back to a generic sentence.
        QTest::newRow("a status of a later version")
            << -1 << QString() << "Super+Alt+1 could not be taken as a hotkey.";
    }
    void refusalReasons() {
        QFETCH(int, status);
        QFETCH(QString, holder);
        QFETCH(QString, reason);
        QCOMPARE(hotkeyRefusal(status, QStringLiteral("Super+Alt+1"), holder), reason);
    }

    // After a refused change the layout holds what it held before, or nothing.
    void storedCombinationIsHeldAgain() {
        // Work first holds key 18 (register returns 0). Key 19 with 0x0900, which is
        // command|option, is held elsewhere, so the change is refused and the old key is no longer
        // held either. holdStoredHotkey takes key 18 again, and with the key code cleared it holds
        // nothing.
        Fixture f;
        const Layout before = f.add("Work", cmd | opt, 18);
        QCOMPARE(f.manager.registerHotkey(before), 0);
        f.service.holdElsewhere(19, 0x0900);
        Layout wanted = before;
        wanted.hotkeyKeyCode = 19;
        QCOMPARE(f.manager.registerHotkey(wanted), hotkeyStatus::alreadyTaken);
        QVERIFY(f.service.held().empty());
        f.manager.holdStoredHotkey(before);
        QCOMPARE(f.service.held().size(), 1u);
        QCOMPARE(f.service.held().begin()->second.keyCode, quint16(18));
        Layout cleared = before;
        cleared.hotkeyKeyCode.reset();
        f.manager.holdStoredHotkey(cleared);
        QVERIFY(f.service.held().empty());
    }

    void successWithoutReferenceCountsAsFailure() {
        Fixture f;
        const Layout l = f.add("Odd", cmd, 2);
        // The service reports success but hands back no reference. The manager logs this as a
        // failure with status 0 and keeps nothing registered.
        f.service.failNextWithoutReference();
        f.manager.registerHotkey(l);
        QVERIFY(f.log.contains("HotkeyManager: Failed to register hotkey for 'Odd' - status: 0"));
        QVERIFY(f.manager.registeredHotkeys().empty());
    }

    void newCombinationReplacesOldOne() {
        Fixture f;
        // Registering the layout again first releases its old combination, logging the id in upper
        // case without braces. Only key 19 then answers a press, and the apply runs later, hence
        // QTRY.
        Layout& l = f.add("Work", cmd, 18);
        f.manager.registerHotkey(l);
        l.hotkeyKeyCode = 19;
        l.hotkey = hotkeyDisplayString(cmd, 19);
        f.manager.registerHotkey(l);
        QVERIFY(f.log.contains("HotkeyManager: Unregistered hotkey for layout " +
                               l.id.toString(QUuid::WithoutBraces).toUpper()));
        QCOMPARE(f.service.held().size(), 1u);
        QVERIFY(!f.service.press(18, 0x0100));
        QVERIFY(f.service.press(19, 0x0100));
        QTRY_COMPARE(f.applied, QStringList{"Work"});
    }

    // A layout with no registration causes neither a service call nor a log line.
    void unregisterOfUnknownLayoutIsSilent() {
        Fixture f;
        f.log.clear();
        f.manager.unregisterHotkey(QUuid::createUuid());
        QVERIFY(f.log.lines().isEmpty());
        QCOMPARE(f.service.unregisterCalls(), 0);
    }

    void unregisterDropsEveryIdentifierOfTheLayout() {
        // The failed identifier 1 and the held identifier 2 both map to the layout, and
        // unregistering by layout id removes both.
        Fixture f;
        f.service.holdElsewhere(18, 0x0100);
        Layout& l = f.add("Work", cmd, 18);
        f.manager.registerHotkey(l); // id 1 fails
        l.hotkeyKeyCode = 19;
        f.manager.registerHotkey(l); // id 2 holds
        QCOMPARE(f.manager.hotkeyIDToLayoutID().size(), 2u);
        f.manager.unregisterHotkey(l.id);
        QVERIFY(f.manager.hotkeyIDToLayoutID().empty());
    }

    void pressAppliesThenMarksApplied() {
        Fixture f;
        f.manager.registerHotkey(f.add("Work", ctrl | opt, 96));
        f.log.clear();
        // press() returns true as soon as a held combination matches, but the apply only runs once
        // the event loop turns. Waiting for the mark is enough, because applied is already set by
        // then.
        QVERIFY(f.service.press(96, 0x1800));
        QVERIFY(f.applied.isEmpty()); // handled from the event loop, not inside the press
        QTRY_COMPARE(f.marked, QStringList{"Work"});
        QCOMPARE(f.applied, QStringList{"Work"});
        QCOMPARE(f.log.lines(), QStringList{"HotkeyManager: Hotkey triggered for layout 'Work'"});
    }

    void renamedLayoutIsAppliedUnderItsNewName() {
        Fixture f;
        // The layout is looked up by id when the key is pressed, so the current name is applied
        // and logged. The "%1" in the name must come through exactly as written.
        Layout& l = f.add("Old", cmd, 0);
        f.manager.registerHotkey(l);
        l.name = QStringLiteral("New %1");
        f.service.press(0, 0x0100);
        QTRY_COMPARE(f.applied, QStringList{"New %1"});
        QVERIFY(f.log.contains("HotkeyManager: Hotkey triggered for layout 'New %1'"));
    }

    // Two ways an identifier can find no layout: 77 was never handed out, and 1 still maps to a
    // layout that is no longer in the store. Both log "Unknown hotkey ID".
    void pressesWithoutLayoutLogUnknown_data() {
        QTest::addColumn<bool>("deleteLayout");
        QTest::addColumn<quint32>("id");
        QTest::newRow("identifier never handed out") << false << 77u;
        QTest::newRow("layout deleted from the store") << true << 1u;
    }
    void pressesWithoutLayoutLogUnknown() {
        QFETCH(bool, deleteLayout);
        QFETCH(quint32, id);
        Fixture f;
        f.manager.registerHotkey(f.add("Gone", cmd, 0));
        if (deleteLayout)
            f.layouts.clear();
        f.log.clear();
        f.manager.handleHotkey(id);
        QCOMPARE(f.log.lines(),
                 QStringList{"HotkeyManager: Unknown hotkey ID: " + QString::number(id)});
        // Gives the event loop a chance to run any queued apply before checking that none
        // happened.
        QTest::qWait(10);
        QVERIFY(f.applied.isEmpty() && f.marked.isEmpty());
    }

    void quickSwitcherCombinationTogglesSwitcher() {
        Fixture f;
        QSignalSpy toggles(&f.manager, &HotkeyManager::quickSwitcherToggleRequested);
        // Super+Shift+L is cmd|shift with key 37, pressed as 0x0300. handleHotkey(9999) toggles as
        // well, so the switcher answers to that identifier rather than one from the layout
        // counter.
        f.manager.registerQuickSwitcherHotkey();
        QVERIFY(f.log.contains("HotkeyManager: Registered Quick Switcher hotkey Super+Shift+L"));
        QVERIFY(f.manager.hasQuickSwitcherHotkey());
        QVERIFY(f.service.press(37, 0x0300));
        QTRY_COMPARE(toggles.size(), 1);
        QVERIFY(f.log.contains("HotkeyManager: Quick Switcher hotkey triggered"));
        f.manager.handleHotkey(9999);
        QTRY_COMPARE(toggles.size(), 2);
        // Registering again replaces the old registration instead of clashing with it.
        f.manager.registerQuickSwitcherHotkey();
        QCOMPARE(f.service.held().size(), 1u);
        // Never counted among layout hotkeys, untouched by unregisterAllHotkeys.
        f.manager.registerAllHotkeys();
        // The switcher is not counted here, and registering all leaves it registered.
        QVERIFY(f.log.contains("HotkeyManager: Registered 0 hotkeys"));
        QVERIFY(f.manager.hasQuickSwitcherHotkey());
    }

    void layoutHoldingQuickSwitcherCombinationWinsAtStartUp() {
        Fixture f;
        // Greedy claims Super+Shift+L first. The switcher's later registration fails with the
        // clash status, and the press applies the layout instead.
        f.add("Greedy", cmd | shift, 37);
        f.manager.registerAllHotkeys();
        f.manager.registerQuickSwitcherHotkey();
        QVERIFY(f.log.contains("HotkeyManager: Failed to register Quick Switcher hotkey - "
                               "status: -9878"));
        QVERIFY(!f.manager.hasQuickSwitcherHotkey());
        f.service.press(37, 0x0300);
        QTRY_COMPARE(f.applied, QStringList{"Greedy"});
    }
};

QTEST_GUILESS_MAIN(HotkeyManagerTest)
#include "HotkeyManagerTest.moc"
