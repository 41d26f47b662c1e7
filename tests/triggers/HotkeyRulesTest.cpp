// Which combinations may be taken from every application, asked the same way by the command
// line, D-Bus, the recorder and the registration of stored combinations.
#include "platform/sim/SimHotkeyService.h"
#include "support/Clock.h"
#include "support/Log.h"
#include "triggers/HotkeyManager.h"
#include "triggers/HotkeyRecorder.h"
#include "triggers/KeyCombination.h"

#include <QTest>

using namespace tavorin;

namespace {
// Short aliases for the modifierFlag bits, so each data row can spell a combination such as cmd |
// shift.
constexpr quint64 cmd = modifierFlag::command;
constexpr quint64 shift = modifierFlag::shift;
constexpr quint64 ctrl = modifierFlag::control;
constexpr quint64 opt = modifierFlag::option;

// A coroutine that finishes at once; it serves as an apply callback that does nothing when a
// stored hotkey would fire.
QCoro::Task<> done() {
    co_return;
}
} // namespace

class HotkeyRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a modifier mask and a virtual key code with a fragment the refusal must
    // contain. Shift alone is refused for typing keys but taken with F5, F12 or Escape. Codes
    // 0xFFFF, 999 and a modifier key are refused even with Super held.
    void combinations_data() {
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("refusal"); // empty: taken
        const QString shiftAlone = QStringLiteral("Shift alone would take what is typed");
        QTest::newRow("super shift 1") << (cmd | shift) << 18 << QString();
        QTest::newRow("ctrl alt t") << (ctrl | opt) << 17 << QString();
        QTest::newRow("alt with an unnamed key") << opt << 24 << QString();
        QTest::newRow("shift a") << shift << 0 << shiftAlone;
        QTest::newRow("shift 1") << shift << 18 << shiftAlone;
        QTest::newRow("shift space") << shift << 49 << shiftAlone;
        QTest::newRow("shift left arrow selects text") << shift << 123 << shiftAlone;
        // Caps lock and function bits added to Shift still count as Shift alone, so those bits
        // cannot turn a typing key into an accepted combination.
        QTest::newRow("shift with caps lock and function bits")
            << (shift | modifierFlag::capsLock | modifierFlag::function) << 0 << shiftAlone;
        QTest::newRow("shift F5") << shift << 96 << QString();
        QTest::newRow("shift F12") << shift << 111 << QString();
        QTest::newRow("shift escape") << shift << 53 << QString();
        QTest::newRow("no modifier") << quint64(0) << 96 << QStringLiteral("needs a modifier");
        QTest::newRow("key code 0xFFFF") << cmd << 0xFFFF << QStringLiteral("no key of a keyboard");
        QTest::newRow("key code 999") << cmd << 999 << QStringLiteral("no key of a keyboard");
        QTest::newRow("a modifier key") << cmd << 56 << QStringLiteral("no key of a keyboard");
    }
    void combinations() {
        QFETCH(quint64, modifiers);
        QFETCH(int, keyCode);
        QFETCH(QString, refusal);
        // The int column is narrowed to quint16. 0xFFFF still fits as 65535 and 999 stays 999, so
        // both reach combinationProblem unchanged.
        const auto problem = combinationProblem(modifiers, quint16(keyCode));
        // An empty refusal means no problem may be reported. Otherwise the problem only has to
        // contain the fragment, so the full wording can change without breaking these rows. A
        // failure prints the problem, or "taken" when there was none.
        if (refusal.isEmpty())
            QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        else
            QVERIFY2(problem && problem->contains(refusal), qPrintable(problem.value_or("taken")));
    }

    // Recording starts with mouseDown. A refused press beeps once, records nothing and leaves the
    // recorder recording with its refusal text. A valid press later in the same session is
    // recorded and empties the refusal.
    void recorderRefusesShiftWithATypingKey() {
        int beeps = 0;
        int recorded = 0;
        HotkeyRecorder recorder([&] { ++beeps; });
        recorder.setOnHotkeyRecorded([&](quint64, quint16) { ++recorded; });
        recorder.mouseDown();
        // keyDown returns true for the refused press and for the accepted one below, so its result
        // does not say whether the combination was taken.
        QVERIFY(recorder.keyDown(shift, 0));
        QCOMPARE(beeps, 1);
        QCOMPARE(recorded, 0);
        QVERIFY(recorder.isRecording());
        QVERIFY2(recorder.refusal().contains("Shift alone"), qPrintable(recorder.refusal()));
        QVERIFY(recorder.keyDown(shift, 96)); // shift+F5 is taken
        QCOMPARE(recorded, 1);
        QVERIFY(recorder.refusal().isEmpty());
    }

    // A combination being set is also refused when it is the quick switcher's; the reason is
    // a sentence shown as it is.
    void newCombinations_data() {
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("refusal"); // empty: taken
        const QString switcher = QStringLiteral("Super+Shift+L opens the quick switcher.");
        // The first two rows must produce the quick switcher sentence, even with caps lock added.
        // Dropping Shift, adding Control or using another key is accepted.
        QTest::newRow("the quick switcher's") << (cmd | shift) << 37 << switcher;
        QTest::newRow("with caps lock held")
            << (cmd | shift | modifierFlag::capsLock) << 37 << switcher;
        QTest::newRow("super L") << cmd << 37 << QString();
        QTest::newRow("super shift K") << (cmd | shift) << 40 << QString();
        QTest::newRow("super control shift L") << (cmd | ctrl | shift) << 37 << QString();
        QTest::newRow("no modifier")
            << quint64(0) << 96
            << QStringLiteral("A combination needs a modifier: Control, Alt or Super.");
    }
    // Unlike the fragment check in combinations, the whole sentence is compared exactly, since
    // this text is shown to the user as it is.
    void newCombinations() {
        QFETCH(quint64, modifiers);
        QFETCH(int, keyCode);
        QFETCH(QString, refusal);
        QCOMPARE(newCombinationProblem(modifiers, quint16(keyCode)).value_or(QString()), refusal);
    }

    // Same flow as the Shift test, but the refusal must equal the quick switcher sentence word for
    // word, and the recorder keeps recording.
    void recorderRefusesTheQuickSwitchersCombination() {
        int beeps = 0;
        int recorded = 0;
        HotkeyRecorder recorder([&] { ++beeps; });
        recorder.setOnHotkeyRecorded([&](quint64, quint16) { ++recorded; });
        recorder.mouseDown();
        QVERIFY(recorder.keyDown(cmd | shift, 37));
        QCOMPARE(beeps, 1);
        QCOMPARE(recorded, 0);
        QVERIFY(recorder.isRecording());
        QCOMPARE(recorder.refusal(), QStringLiteral("Super+Shift+L opens the quick switcher."));
    }

    // A stored file written before the rule (or by hand) is not taken either.
    void storedCombinationsThatBreakTheRuleAreNotTaken() {
        // Three stored combinations: Shift with code 0 breaks the Shift rule, Super with 999 names
        // no key, and Super+Shift with 18 is valid. The clock only feeds Layout::make.
        ManualClock clock(QDateTime(QDate(2026, 6, 1), QTime(9, 0)));
        SimHotkeyService service;
        std::vector<Layout> layouts;
        for (const auto& [name, modifiers, key] :
             {std::tuple{"Capitals", shift, quint16(0)}, std::tuple{"Nothing", cmd, quint16(999)},
              std::tuple{"Fine", cmd | shift, quint16(18)}}) {
            Layout l =
                Layout::make(QString::fromLatin1(name), QStringLiteral("star"), {}, {}, clock);
            l.hotkeyModifiers = modifiers;
            l.hotkeyKeyCode = key;
            layouts.push_back(l);
        }
        // The manager gets only a provider of the full layout list; the other access callbacks
        // stay empty. The empty coroutine is the apply callback, since nothing is pressed here.
        HotkeyManager manager(service, {[&] { return layouts; }, {}, {}},
                              [](Layout) { return done(); });
        LogCapture log;
        // Both rule-breaking layouts return invalidCombination and are not held by the simulated
        // service. The valid one returns 0, so the service ends with exactly one held combination.
        QCOMPARE(manager.registerHotkey(layouts[0]), hotkeyStatus::invalidCombination);
        QCOMPARE(manager.registerHotkey(layouts[1]), hotkeyStatus::invalidCombination);
        QCOMPARE(manager.registerHotkey(layouts[2]), 0);
        QCOMPARE(service.held().size(), 1u);
        // The log line names the layout and then gives the rule's reason, so the reason text must
        // start with "Shift alone".
        QVERIFY(log.containsPrefix("HotkeyManager: Refused hotkey for 'Capitals' - Shift alone"));
    }
};

QTEST_GUILESS_MAIN(HotkeyRulesTest)
#include "HotkeyRulesTest.moc"
