// The text of key combinations and the recorder's states, driven without a window.
#include "triggers/HotkeyRecorder.h"
#include "platform/VirtualKeys.h"
#include "triggers/KeyCombination.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavorin;

namespace {
// Modifier flags used for display strings, parsing and the expected deliveries. The scripted
// session below passes raw flag masks instead.
constexpr quint64 cmd = modifierFlag::command;
constexpr quint64 shift = modifierFlag::shift;
constexpr quint64 ctrl = modifierFlag::control;
constexpr quint64 opt = modifierFlag::option;

// What the onHotkeyRecorded callback received, compared against the expected delivery.
struct Recorded {
    quint64 modifiers;
    quint16 keyCode;
};
} // namespace

class HotkeyRecorderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every key a combination can hold (every code with a keysym) is written with a name of
    // its own, so no two combinations read the same.
    void keyCodeNamesHoldEveryKey() {
        // Walks all 65536 codes. A code has a name exactly when keysymForVirtualKey gives it a
        // keysym, and a set as large as the map shows that no two names collide.
        const auto& names = keyCodeNames();
        QSet<QString> distinct;
        for (int code = 0; code <= 0xFFFF; ++code) {
            const bool named = names.count(quint16(code)) > 0;
            QCOMPARE(named, keysymForVirtualKey(quint16(code)).has_value());
            if (named)
                distinct.insert(names.at(quint16(code)));
        }
        QCOMPARE(distinct.size(), qsizetype(names.size()));
        QCOMPARE(names.at(37), QStringLiteral("L"));
        QCOMPARE(names.at(51), QStringLiteral("Backspace"));
        QCOMPARE(names.at(117), QStringLiteral("Delete"));
    }

    void displayString_data() {
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("expected");
        // The fixed order puts Super first, whatever order the modifiers are held in.
        QTest::newRow("command shift L") << (cmd | shift) << 37 << "Super+Shift+L";
        QTest::newRow("all four, fixed order")
            << (shift | cmd | opt | ctrl) << 49 << "Super+Control+Alt+Shift+Space";
        QTest::newRow("option escape") << opt << 53 << "Alt+Esc";
        QTest::newRow("digit") << (cmd | opt) << 18 << "Super+Alt+1";
        QTest::newRow("function key") << ctrl << 109 << "Control+F10";
        QTest::newRow("arrow") << cmd << 123 << "Super+Left";
        QTest::newRow("page up") << (ctrl | opt) << 116 << "Control+Alt+Page Up";
        QTest::newRow("backspace key") << cmd << 51 << "Super+Backspace";
        QTest::newRow("punctuation") << cmd << 27 << "Super+-";
        QTest::newRow("backslash") << (cmd | shift) << 42 << "Super+Shift+\\";
        QTest::newRow("keypad digit") << (cmd | shift) << 82 << "Super+Shift+Keypad 0";
        QTest::newRow("keypad plus") << opt << 69 << "Alt+Keypad Plus";
        // A key code with no name (200) drops the key part but keeps the modifiers.
        QTest::newRow("unknown key keeps modifiers") << (cmd | shift) << 200 << "Super+Shift";
        // Caps lock and function are left out of the text, and code 0 is written A.
        QTest::newRow("caps lock and function draw nothing")
            << (modifierFlag::capsLock | modifierFlag::function | ctrl) << 0 << "Control+A";
        QTest::newRow("no modifiers") << quint64(0) << 122 << QStringLiteral("F1");
    }
    void displayString() {
        QFETCH(quint64, modifiers);
        QFETCH(int, keyCode);
        QFETCH(QString, expected);
        QCOMPARE(hotkeyDisplayString(modifiers, quint16(keyCode)), expected);
    }

    // What is shown is read back as the same combination: every set of modifiers with every
    // key, as shown and in lower case.
    void everyShownCombinationParsesBack() {
        // set runs from 1 to 15, and its four bits pick command, control, option and shift, so
        // every non-empty set is covered. The empty set is excluded because text without a
        // modifier does not parse.
        for (quint64 set = 1; set < 16; ++set) {
            const quint64 modifiers = (set & 1 ? cmd : 0) | (set & 2 ? ctrl : 0) |
                                      (set & 4 ? opt : 0) | (set & 8 ? shift : 0);
            for (const auto& [code, name] : keyCodeNames()) {
                const QString shown = hotkeyDisplayString(modifiers, code);
                for (const QString& text : {shown, shown.toLower()}) {
                    const auto parsed = parseKeyCombination(text);
                    QVERIFY2(parsed, qPrintable(text));
                    QCOMPARE(parsed->modifierFlags, modifiers);
                    QCOMPARE(parsed->keyCode, code);
                }
            }
        }
    }

    // Accepted: modifier aliases, spaces, any case, X keysym names, run-together page names and an
    // arrow symbol. Rejected: a missing modifier, a second key, a missing or unknown key, empty
    // text or parts, and a modifier glyph.
    void parseCombination_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<int>("keyCode");
        QTest::newRow("super shift 1") << "super+shift+1" << true << (cmd | shift) << 18;
        QTest::newRow("case and spaces") << " Ctrl + Alt + f5 " << true << (ctrl | opt) << 96;
        QTest::newRow("arrow word") << "cmd+left" << true << cmd << 123;
        QTest::newRow("arrow symbol, as before") << "cmd+\u2190" << true << cmd << 123;
        QTest::newRow("named Space") << "meta+space" << true << cmd << 49;
        QTest::newRow("X's name of a page key") << "super+page_up" << true << cmd << 116;
        QTest::newRow("page key run together") << "Super+PageDown" << true << cmd << 121;
        QTest::newRow("X's name of punctuation") << "super+minus" << true << cmd << 27;
        QTest::newRow("keypad") << "alt+keypad 7" << true << opt << 89;
        QTest::newRow("delete is the delete key")
            << "ctrl+alt+delete" << true << (ctrl | opt) << 117;
        QTest::newRow("backspace") << "super+backspace" << true << cmd << 51;
        QTest::newRow("no modifier") << "l" << false << quint64(0) << 0;
        QTest::newRow("two keys") << "super+a+b" << false << quint64(0) << 0;
        QTest::newRow("only modifiers") << "super+shift" << false << quint64(0) << 0;
        QTest::newRow("unknown key") << "super+pause" << false << quint64(0) << 0;
        QTest::newRow("empty") << "" << false << quint64(0) << 0;
        QTest::newRow("empty part") << "super++l" << false << quint64(0) << 0;
        QTest::newRow("modifier glyph") << "\u2318L" << false << quint64(0) << 0;
    }
    void idleTextFollowsStoredCombination() {
        // The beep callback does nothing. With nothing stored the placeholder shows, and a stored
        // combination replaces it.
        HotkeyRecorder recorder([] {});
        QCOMPARE(recorder.text(), QStringLiteral("Click to record"));
        QVERIFY(recorder.textIsPlaceholder());
        recorder.setCurrentHotkey(QStringLiteral("Super+K"));
        QCOMPARE(recorder.text(), QStringLiteral("Super+K"));
        QVERIFY(!recorder.textIsPlaceholder());
    }

    // A scripted session: each step is an event and the state it leaves behind.
    void recordingSession_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<bool>("recordingAtEnd");
        QTest::addColumn<QString>("textAtEnd");
        // Masks in the rows below: 0x100000 Super, 0x20000 Shift, 0x40000 Control, 0x80000 Alt,
        // 0x10000 caps lock and 0x800000 function.
        QTest::addColumn<int>("deliveredKey"); // -1: nothing delivered
        QTest::addColumn<quint64>("deliveredModifiers");
        // Steps: c = click, f<hex> = modifiers changed, k<hex>:<code> = key down, x = focus lost
        QTest::newRow("plain key beeps, keeps recording")
            << "c k0:0" << 1 << true << "Press keys..." << -1 << quint64(0);
        QTest::newRow("caps lock or function alone beep")
            << "c k10000:0 k800000:0" << 2 << true << "Press keys..." << -1 << quint64(0);
        QTest::newRow("modifiers shown while held")
            << "c f120000" << 0 << true << "Super+Shift+..." << -1 << quint64(0);
        QTest::newRow("releasing them shows prompt again")
            << "c f120000 f0" << 0 << true << "Press keys..." << -1 << quint64(0);
        QTest::newRow("caps lock held is not shown")
            << "c f10000" << 0 << true << "Press keys..." << -1 << quint64(0);
        QTest::newRow("modifier keys alone keep recording")
            << "c k100000:55 k20000:56 k10000:57 k800000:63" << 0 << true << "Press keys..." << -1
            << quint64(0);
        // 0x930000 is function, Super, Shift and caps lock held together. Only Super and Shift are
        // delivered, recording stops, and the text stays as the held modifiers left it.
        QTest::newRow("combination delivered, masked, text left alone")
            << "c f130000 k930000:40" << 0 << false << "Super+Shift+..." << 40 << (cmd | shift);
        // Escape with Control held does not cancel; it is delivered like any other key.
        QTest::newRow("escape with a modifier is an ordinary key")
            << "c k40000:53" << 0 << false << "Press keys..." << 53 << ctrl;
        // After delivering Alt with key 18, refuse() sets the refusal, beeps once and puts the
        // recorder back to recording with the prompt.
        QTest::newRow("a combination the host refuses: recording goes on")
            << "c f80000 k80000:18 r" << 1 << true << "Press keys..." << 18 << opt;
        QTest::newRow("focus lost delivers nothing")
            << "c f100000 x" << 0 << false << "Click to record" << -1 << quint64(0);
        // While idle, keyDown returns false and flag changes leave the text alone.
        QTest::newRow("keys while idle are not taken")
            << "k100000:37 f100000" << 0 << false << "Click to record" << -1 << quint64(0);
    }
    void recordingSession() {
        QFETCH(QString, script);
        int beeps = 0;
        std::optional<Recorded> delivered;
        int deliveries = 0;
        // Beeps and deliveries are counted through the callbacks, and the signal is counted
        // separately by the spy.
        HotkeyRecorder recorder([&] { ++beeps; });
        recorder.setOnHotkeyRecorded([&](quint64 m, quint16 k) {
            delivered = Recorded{m, k};
            ++deliveries;
        });
        QSignalSpy signalled(&recorder, &HotkeyRecorder::hotkeyRecorded);
        for (const QString& step : script.split(QLatin1Char(' '))) {
            // ok goes false when a hex mask fails to parse, which fails the step below.
            bool ok = true;
            switch (step.at(0).toLatin1()) {
            case 'c':
                recorder.mouseDown();
                break;
            case 'x':
                recorder.focusLost();
                break;
            case 'r':
                recorder.refuse(QStringLiteral("Another program already uses Alt+1."));
                QCOMPARE(recorder.refusal(), QStringLiteral("Another program already uses Alt+1."));
                break;
            case 'f':
                recorder.flagsChanged(step.mid(1).toULongLong(&ok, 16));
                break;
            case 'k': {
                const auto parts = step.mid(1).split(QLatin1Char(':'));
                // keyDown must report a key as taken exactly when the recorder was recording
                // before it, so keys pressed while idle pass on.
                const bool idle = !recorder.isRecording();
                const bool taken =
                    recorder.keyDown(parts[0].toULongLong(&ok, 16), quint16(parts[1].toUInt()));
                QCOMPARE(taken, !idle);
                break;
            }
            default:
                QFAIL("bad step");
            }
            QVERIFY(ok);
        }
        QTEST(beeps, "beeps");
        QTEST(recorder.isRecording(), "recordingAtEnd");
        QTEST(recorder.text(), "textAtEnd");
        QFETCH(int, deliveredKey);
        // A negative key means neither the callback nor the signal fired. Otherwise each fired
        // exactly once, with the expected key and masked modifiers.
        if (deliveredKey < 0) {
            QVERIFY(!delivered);
            QCOMPARE(signalled.size(), 0);
        } else {
            QVERIFY(delivered);
            QCOMPARE(deliveries, 1);
            QCOMPARE(signalled.size(), 1);
            QCOMPARE(int(delivered->keyCode), deliveredKey);
            QTEST(delivered->modifiers, "deliveredModifiers");
        }
    }

    void clickingElsewhereShowsStoredCombinationAgain() {
        HotkeyRecorder recorder([] {});
        // Losing focus in the middle of recording brings back the stored combination's text in
        // place of the partial "Shift+...".
        recorder.setCurrentHotkey(QStringLiteral("Control+F1"));
        recorder.mouseDown();
        recorder.flagsChanged(shift);
        QCOMPARE(recorder.text(), QStringLiteral("Shift+..."));
        recorder.focusLost();
        QCOMPARE(recorder.text(), QStringLiteral("Control+F1"));
        QVERIFY(!recorder.isRecording());
    }
};

QTEST_GUILESS_MAIN(HotkeyRecorderTest)
#include "HotkeyRecorderTest.moc"
