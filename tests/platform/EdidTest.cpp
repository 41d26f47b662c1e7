// Monitor names and ids read from EDID blocks shaped like real monitors' ones.
#include "platform/x11/Edid.h"

#include <QTest>

using namespace tavorin;

namespace {

// One 18-byte display descriptor: its tag byte and up to 13 bytes of text.
struct Descriptor {
    quint8 tag;
    QByteArray text;
};

// A 128-byte base block: header, vendor, product, serial, a detailed timing first, then the
// given display descriptors, and a valid checksum.
QByteArray edidBlock(const char vendor[3], quint16 product, quint32 serial,
                     const std::vector<Descriptor>& descriptors) {
    // Every byte starts at zero, so descriptor slots not filled stay zero.
    QByteArray edid(128, '\0');
    const char header[] = {0,          char(0xFF), char(0xFF), char(0xFF),
                           char(0xFF), char(0xFF), char(0xFF), 0};
    edid.replace(0, 8, QByteArray(header, 8));
    // Packs the three letters into 5 bits each, with 'A' as 1: "DEL" gives 4<<10 | 5<<5 | 12 =
    // 0x10AC, stored high byte first.
    const quint16 id =
        quint16((vendor[0] - 'A' + 1) << 10 | (vendor[1] - 'A' + 1) << 5 | (vendor[2] - 'A' + 1));
    edid[8] = char(id >> 8);
    edid[9] = char(id & 0xFF);
    // The product code is stored low byte first, as is the four-byte serial below.
    edid[10] = char(product & 0xFF);
    edid[11] = char(product >> 8);
    for (int i = 0; i < 4; ++i)
        edid[12 + i] = char((serial >> (8 * i)) & 0xFF);
    // EDID structure version 1.4.
    edid[18] = 1;
    edid[19] = 4;
    // Detailed timing for 1920x1080@60: pixel clock 148.5 MHz.
    edid[54] = char(0x02);
    // The pixel clock is little-endian in 10 kHz units: 0x3A02 is 14850, so byte 55 holds the high
    // byte.
    edid[55] = char(0x3A);
    // Descriptor slots follow the timing at 54 and are 18 bytes each, at 72, 90 and 108; the tag
    // sits at +3 and the text at +5, and bytes +0 to +2 stay zero, which marks a display
    // descriptor rather than a timing.
    int offset = 72;
    for (const Descriptor& descriptor : descriptors) {
        edid[offset + 3] = char(descriptor.tag);
        // Text over 13 bytes is cut; shorter text ends in a line feed and is padded with spaces,
        // while exactly 13 bytes get neither, which the "LG ULTRAFINE1" row relies on.
        QByteArray text = descriptor.text.left(13);
        if (text.size() < 13)
            text += '\n';
        while (text.size() < 13)
            text += ' ';
        edid.replace(offset + 5, 13, text);
        offset += 18;
    }
    // Makes all 128 bytes sum to 0 modulo 256; when the first 127 already sum to 0, 256 - 0
    // becomes 0 in a quint8.
    quint8 sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = quint8(sum + quint8(edid[i]));
    edid[127] = char(quint8(256 - sum));
    return edid;
}

} // namespace

class EdidTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parses_data();
    void parses();
    void rejectsWhatIsNotEdid_data();
    void rejectsWhatIsNotEdid();
};

void EdidTest::parses_data() {
    QTest::addColumn<QByteArray>("edid");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<int>("product");
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serialText");

    // Tag 0xFF holds the serial text and 0xFC the name; the empty 0xFD descriptor must disturb
    // neither.
    QTest::newRow("desktop monitor")
        << edidBlock("DEL", 0xA0BA, 0x4C4A3135,
                     {{0xFF, "7MT0158N0NCL"}, {0xFC, "DELL U2415"}, {0xFD, ""}})
        << "DEL" << 0xA0BA << quint32(0x4C4A3135) << "DELL U2415"
        << "7MT0158N0NCL";
    // 0xFE text is not taken as a name, so monitorName stays empty.
    QTest::newRow("laptop panel without a name")
        << edidBlock("BOE", 0x0747, 0, {{0xFE, "BOE HF"}, {0xFE, "NV156FHM-N48"}}) << "BOE"
        << 0x0747 << quint32(0) << QString() << QString();
    QTest::newRow("name of thirteen characters, no line feed")
        << edidBlock("GSM", 0x5B09, 1, {{0xFC, "LG ULTRAFINE1"}}) << "GSM" << 0x5B09 << quint32(1)
        << "LG ULTRAFINE1" << QString();
    QTest::newRow("name after other descriptors")
        << edidBlock("SAM", 0x0F35, 2, {{0xFD, ""}, {0x10, ""}, {0xFC, "S24F350"}}) << "SAM"
        << 0x0F35 << quint32(2) << "S24F350" << QString();
    QByteArray withExtension = edidBlock("ACR", 0x0319, 3, {{0xFC, "Acer XF270H"}});
    // The appended extension bytes lie after the checksummed base block and must not stop it
    // parsing.
    withExtension.append(QByteArray(128, char(0x02)));
    QTest::newRow("with an extension block")
        << withExtension << "ACR" << 0x0319 << quint32(3) << "Acer XF270H" << QString();
}

void EdidTest::parses() {
    QFETCH(QByteArray, edid);
    QFETCH(QString, manufacturer);
    QFETCH(int, product);
    QFETCH(quint32, serial);
    QFETCH(QString, name);
    QFETCH(QString, serialText);

    const auto info = parseEdid(edid);
    QVERIFY(info);
    QCOMPARE(info->manufacturer, manufacturer);
    QCOMPARE(int(info->productCode), product);
    QCOMPARE(info->serialNumber, serial);
    QCOMPARE(info->monitorName.value_or(QString()), name);
    // Tells no name apart from an empty one.
    QCOMPARE(info->monitorName.has_value(), !name.isEmpty());
    QCOMPARE(info->serialText.value_or(QString()), serialText);
}

void EdidTest::rejectsWhatIsNotEdid_data() {
    QTest::addColumn<QByteArray>("edid");
    const QByteArray good = edidBlock("DEL", 1, 1, {{0xFC, "DELL"}});
    QTest::newRow("empty") << QByteArray();
    // One byte short of a block.
    QTest::newRow("truncated") << good.left(127);
    QByteArray badHeader = good;
    badHeader[1] = 0;
    QTest::newRow("wrong header") << badHeader;
    // 200 bytes are long enough but fail the header.
    QTest::newRow("text") << QByteArray(200, 'x');
}

void EdidTest::rejectsWhatIsNotEdid() {
    QFETCH(QByteArray, edid);
    QVERIFY(!parseEdid(edid));
}

QTEST_GUILESS_MAIN(EdidTest)
#include "EdidTest.moc"
