// The fixed translation between stored virtual key codes and X keysyms.
#include "platform/VirtualKeys.h"
#include "triggers/KeyCombination.h"

#include <QTest>
#include <X11/keysym.h>

using namespace tavorin;

class VirtualKeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every named key must map to a keysym and back to the same code. A key without a keysym fails
    // with its name.
    void everyNamedKeyRoundTrips() {
        for (const auto& [code, name] : keyCodeNames()) {
            const auto keysym = keysymForVirtualKey(code);
            QVERIFY2(keysym, qPrintable(name));
            QCOMPARE(virtualKeyForKeysym(*keysym), std::optional<quint16>(code));
        }
    }

    // A code of -1 means the keysym must map to no virtual key. Both cases of a letter give one
    // code, and shifted Tab and the keypad keysym without NumLock give their key's code. A shifted
    // digit's symbol and a modifier give none.
    void keysymsOfKeyEvents_data() {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<int>("code"); // -1: none
        QTest::newRow("L") << quint32(XK_L) << 37;
        QTest::newRow("l") << quint32(XK_l) << 37;
        QTest::newRow("Z is a position, not a letter on a German layout") << quint32(XK_z) << 6;
        QTest::newRow("1") << quint32(XK_1) << 18;
        QTest::newRow("shifted tab") << quint32(XK_ISO_Left_Tab) << 48;
        QTest::newRow("backspace is Delete") << quint32(XK_BackSpace) << 51;
        QTest::newRow("keypad 0 with NumLock") << quint32(XK_KP_0) << 82;
        QTest::newRow("keypad 0 without NumLock") << quint32(XK_KP_Insert) << 82;
        QTest::newRow("F12") << quint32(XK_F12) << 111;
        QTest::newRow("shifted digit has no code") << quint32(XK_exclam) << -1;
        QTest::newRow("a modifier has no code") << quint32(XK_Shift_L) << -1;
    }
    void keysymsOfKeyEvents() {
        QFETCH(quint32, keysym);
        QFETCH(int, code);
        const auto found = virtualKeyForKeysym(keysym);
        if (code < 0)
            QVERIFY(!found);
        else
            QCOMPARE(found, std::optional<quint16>(quint16(code)));
    }

    void letterGrabsUseLowerCase() {
        // From code to keysym a letter gives its lowercase keysym, so grabs are made on lowercase.
        // Code 200 gives no keysym.
        QCOMPARE(keysymForVirtualKey(37), std::optional<quint32>(XK_l));
        QVERIFY(!keysymForVirtualKey(200));
    }
};

QTEST_GUILESS_MAIN(VirtualKeysTest)
#include "VirtualKeysTest.moc"
