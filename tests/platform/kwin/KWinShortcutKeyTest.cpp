// The number kglobalaccel is asked about for a combination is the one Qt reads from the
// combination's text, for every key KWin shortcuts can name and every set of modifiers.
#include "platform/HotkeyService.h"
#include "platform/kwin/KWinHotkeyService.h"
#include "platform/kwin/KWinShortcutKey.h"

#include <QKeySequence>
#include <QTest>

using namespace tavorin;

class KWinShortcutKeyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs every key code from 0 to 0xff under each of four modifier sets. keySequence and
    // kwinShortcutKey must agree on which combinations can be named, and where one is named, the
    // number must equal the one QKeySequence parses from the text in portable form.
    void matchesQtsReading() {
        // The sets cover no modifier, one modifier, two modifiers and all four.
        const quint16 masks[] = {
            0,
            HotkeyService::controlMask,
            HotkeyService::superMask | HotkeyService::shiftMask,
            HotkeyService::controlMask | HotkeyService::altMask | HotkeyService::shiftMask |
                HotkeyService::superMask,
        };
        int named = 0;
        for (int code = 0; code <= 0xff; ++code) {
            for (const quint16 mask : masks) {
                const auto text = KWinHotkeyService::keySequence(quint16(code), mask);
                const auto key = kwinShortcutKey(quint16(code), mask);
                QCOMPARE(key.has_value(), text.has_value());
                if (!text)
                    continue;
                ++named;
                // Index 0 takes the first combination of the parsed sequence, and toCombined folds
                // its key and modifiers into a single int.
                const int qt = QKeySequence::fromString(*text, QKeySequence::PortableText)[0]
                                   .toCombined();
                // On a mismatch the message shows the text and both numbers in hex.
                QVERIFY2(*key == qt, qPrintable(QStringLiteral("%1: %2 instead of %3")
                                                    .arg(*text)
                                                    .arg(*key, 0, 16)
                                                    .arg(qt, 0, 16)));
            }
        }
        // Keeps the test from passing when keySequence names nothing at all.
        QVERIFY(named > 0);
    }
};

QTEST_GUILESS_MAIN(KWinShortcutKeyTest)
#include "KWinShortcutKeyTest.moc"
