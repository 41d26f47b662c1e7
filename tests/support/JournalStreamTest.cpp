// Which JOURNAL_STREAM values name standard error's stream: only "DEVICE:INODE" in decimal,
// both equal to the stream's. Anything else leaves log lines on standard error.
#include "support/JournalStream.h"

#include <QTest>

using namespace tavorin;

// Checks journalStreamNames against the fixed stream identity 64769:1234567. Only the exact
// decimal pair is accepted.
class JournalStreamTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every rejected row changes one thing about an otherwise matching value: a field, a
    // separator, a sign, a space, the base or the length.
    void names_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("names");
        QTest::newRow("the stream") << QByteArray("64769:1234567") << true;
        QTest::newRow("another inode") << QByteArray("64769:1234568") << false;
        QTest::newRow("another device") << QByteArray("64770:1234567") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("no inode") << QByteArray("64769") << false;
        QTest::newRow("empty inode") << QByteArray("64769:") << false;
        QTest::newRow("empty device") << QByteArray(":1234567") << false;
        QTest::newRow("a third field") << QByteArray("64769:1234567:1") << false;
        QTest::newRow("a sign") << QByteArray("+64769:1234567") << false;
        QTest::newRow("spaces") << QByteArray(" 64769:1234567") << false;
        QTest::newRow("hexadecimal") << QByteArray("0xfd01:1234567") << false;
        // The inode has too many digits for any fixed-width integer, so the parse must fail on
        // overflow rather than wrap to some value.
        QTest::newRow("too large") << QByteArray("64769:123456789012345678901234567890") << false;
    }
    void names() {
        QFETCH(QByteArray, value);
        QFETCH(bool, names);
        // The device and inode are passed in directly, so the check does not depend on what
        // standard error really is while the test runs.
        QCOMPARE(journalStreamNames(value, 64769, 1234567), names);
    }
};

QTEST_GUILESS_MAIN(JournalStreamTest)
#include "JournalStreamTest.moc"
