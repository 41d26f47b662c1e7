// The text of key combinations and the recorder's states, driven without a window.
#include "triggers/HotkeyRecorder.h"
#include "triggers/KeyCombination.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavorin;

namespace {
constexpr quint64 cmd = modifierFlag::command;
constexpr quint64 shift = modifierFlag::shift;
constexpr quint64 ctrl = modifierFlag::control;
constexpr quint64 opt = modifierFlag::option;
const QString cmdSym = QString(QChar(0x2318));
const QString shiftSym = QString(QChar(0x21E7));
const QString ctrlSym = QString(QChar(0x2303));
const QString optSym = QString(QChar(0x2325));

struct Recorded {
    quint64 modifiers;
    quint16 keyCode;
};
} // namespace

class HotkeyRecorderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyCodeNamesHoldEveryKey() {
        const auto& names = keyCodeNames();
        QCOMPARE(names.size(), 57u);
        QCOMPARE(names.at(37), QStringLiteral("L"));
        QCOMPARE(names.at(29), QStringLiteral("0"));
        QCOMPARE(names.at(111), QStringLiteral("F12"));
        QCOMPARE(names.at(126), QString(QChar(0x2191)));
        // Every name is used once.
        QSet<QString> distinct;
        for (const auto& [code, name] : names)
            distinct.insert(name);
        QCOMPARE(distinct.size(), 57);
    }

    void displayString_data() {
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("expected");
        // The fixed order puts shift before command, whatever order they are held in.
        QTest::newRow("command shift L") << (cmd | shift) << 37 << shiftSym + cmdSym + "L";
        QTest::newRow("all four, fixed order")
            << (shift | cmd | opt | ctrl) << 49 << ctrlSym + optSym + shiftSym + cmdSym + "Space";
        QTest::newRow("option escape") << opt << 53 << optSym + "Esc";
        QTest::newRow("unnamed key keeps symbols") << (cmd | shift) << 82 << shiftSym + cmdSym;
        QTest::newRow("caps lock and function draw nothing")
            << (modifierFlag::capsLock | modifierFlag::function | ctrl) << 0 << ctrlSym + "A";
        QTest::newRow("no modifiers") << quint64(0) << 122 << QStringLiteral("F1");
    }
    void displayString() {
        QFETCH(quint64, modifiers);
        QFETCH(int, keyCode);
        QFETCH(QString, expected);
        QCOMPARE(hotkeyDisplayString(modifiers, quint16(keyCode)), expected);
    }

    void parseCombination_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<int>("keyCode");
        QTest::newRow("super shift 1") << "super+shift+1" << true << (cmd | shift) << 18;
        QTest::newRow("case and spaces") << " Ctrl + Alt + f5 " << true << (ctrl | opt) << 96;
        QTest::newRow("arrow word") << "cmd+left" << true << cmd << 123;
        QTest::newRow("named Space") << "meta+space" << true << cmd << 49;
        QTest::newRow("no modifier") << "l" << false << quint64(0) << 0;
        QTest::newRow("two keys") << "super+a+b" << false << quint64(0) << 0;
        QTest::newRow("only modifiers") << "super+shift" << false << quint64(0) << 0;
        QTest::newRow("unknown key") << "super+pause" << false << quint64(0) << 0;
        QTest::newRow("empty") << "" << false << quint64(0) << 0;
        QTest::newRow("empty part") << "super++l" << false << quint64(0) << 0;
    }
    void parseCombination() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto parsed = parseKeyCombination(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QFETCH(quint64, modifiers);
            QFETCH(int, keyCode);
            QCOMPARE(parsed->modifierFlags, modifiers);
            QCOMPARE(int(parsed->keyCode), keyCode);
        }
    }

    void idleTextFollowsStoredCombination() {
        HotkeyRecorder recorder([] {});
        QCOMPARE(recorder.text(), QStringLiteral("Click to record"));
        QVERIFY(recorder.textIsPlaceholder());
        recorder.setCurrentHotkey(cmdSym + "K");
        QCOMPARE(recorder.text(), cmdSym + "K");
        QVERIFY(!recorder.textIsPlaceholder());
    }

    // A scripted session: each step is an event and the state it leaves behind.
    void recordingSession_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<bool>("recordingAtEnd");
        QTest::addColumn<QString>("textAtEnd");
        QTest::addColumn<int>("deliveredKey"); // -1: nothing delivered
        QTest::addColumn<quint64>("deliveredModifiers");
        // Steps: c = click, f<hex> = modifiers changed, k<hex>:<code> = key down, x = focus lost
        QTest::newRow("plain key beeps, keeps recording")
            << "c k0:0" << 1 << true << "Press keys..." << -1 << quint64(0);
        QTest::newRow("caps lock or function alone beep")
            << "c k10000:0 k800000:0" << 2 << true << "Press keys..." << -1 << quint64(0);
        QTest::newRow("modifiers shown while held")
            << "c f120000" << 0 << true << shiftSym + cmdSym + "..." << -1 << quint64(0);
        QTest::newRow("releasing them shows prompt again")
            << "c f120000 f0" << 0 << true << "Press keys..." << -1 << quint64(0);
        QTest::newRow("caps lock held is not shown")
            << "c f10000" << 0 << true << "Press keys..." << -1 << quint64(0);
        QTest::newRow("modifier keys alone keep recording")
            << "c k100000:55 k20000:56 k10000:57 k800000:63" << 0 << true << "Press keys..." << -1
            << quint64(0);
        QTest::newRow("combination delivered, masked, text left alone")
            << "c f130000 k930000:37" << 0 << false << shiftSym + cmdSym + "..." << 37
            << (cmd | shift);
        QTest::newRow("escape with a modifier is an ordinary key")
            << "c k40000:53" << 0 << false << "Press keys..." << 53 << ctrl;
        QTest::newRow("focus lost delivers nothing")
            << "c f100000 x" << 0 << false << "Click to record" << -1 << quint64(0);
        QTest::newRow("keys while idle are not taken")
            << "k100000:37 f100000" << 0 << false << "Click to record" << -1 << quint64(0);
    }
    void recordingSession() {
        QFETCH(QString, script);
        int beeps = 0;
        std::optional<Recorded> delivered;
        int deliveries = 0;
        HotkeyRecorder recorder([&] { ++beeps; });
        recorder.setOnHotkeyRecorded([&](quint64 m, quint16 k) {
            delivered = Recorded{m, k};
            ++deliveries;
        });
        QSignalSpy signalled(&recorder, &HotkeyRecorder::hotkeyRecorded);
        for (const QString& step : script.split(QLatin1Char(' '))) {
            bool ok = true;
            switch (step.at(0).toLatin1()) {
            case 'c':
                recorder.mouseDown();
                break;
            case 'x':
                recorder.focusLost();
                break;
            case 'f':
                recorder.flagsChanged(step.mid(1).toULongLong(&ok, 16));
                break;
            case 'k': {
                const auto parts = step.mid(1).split(QLatin1Char(':'));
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
        recorder.setCurrentHotkey(ctrlSym + "F1");
        recorder.mouseDown();
        recorder.flagsChanged(shift);
        QCOMPARE(recorder.text(), shiftSym + "...");
        recorder.focusLost();
        QCOMPARE(recorder.text(), ctrlSym + "F1");
        QVERIFY(!recorder.isRecording());
    }
};

QTEST_GUILESS_MAIN(HotkeyRecorderTest)
#include "HotkeyRecorderTest.moc"
