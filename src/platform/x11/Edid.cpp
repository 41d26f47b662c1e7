/*
 * Checks that a byte block starts like an EDID base block and pulls out the maker's three-letter
 * id, product code, numeric serial, and any monitor-name and serial-text descriptors. Anything
 * shorter than 128 bytes or with a wrong signature yields nothing.
 */
#include "platform/x11/Edid.h"

namespace tavorin {

namespace {

// The eight-byte signature the base block must start with; parseEdid compares it byte by byte
// before reading anything else.
constexpr unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr int baseBlockSize = 128;
constexpr int firstDescriptor = 54;
constexpr int descriptorSize = 18;
constexpr int descriptorCount = 4;

quint8 byteAt(QByteArrayView edid, int index) {
    return static_cast<quint8>(edid[index]);
}

// Descriptor text: up to 13 bytes, ended by a line feed, padded with spaces.
QString descriptorText(QByteArrayView edid, int offset) {
    QString text;
    // The text field covers bytes 5 to 17 of a descriptor, 13 bytes at most. A line feed or zero
    // ends it early, and bytes outside printable ASCII are dropped, not replaced.
    for (int i = offset + 5; i < offset + descriptorSize; ++i) {
        const quint8 ch = byteAt(edid, i);
        if (ch == 0x0A || ch == 0x00)
            break;
        if (ch >= 0x20 && ch < 0x7F)
            text.append(QChar(ch));
    }
    return text.trimmed();
}

} // namespace

std::optional<EdidInfo> parseEdid(QByteArrayView edid) {
    if (edid.size() < baseBlockSize)
        return std::nullopt;
    for (int i = 0; i < 8; ++i)
        if (byteAt(edid, i) != header[i])
            return std::nullopt;

    EdidInfo info;
    // Bytes 8 and 9 are read big-endian and hold three 5-bit letters, the first in the top bits.
    // For example, a letter field of 4 becomes 'D'; 0 or anything over 26 becomes '?'.
    const quint16 vendor = static_cast<quint16>(byteAt(edid, 8) << 8 | byteAt(edid, 9));
    for (int shift : {10, 5, 0}) {
        const int letter = (vendor >> shift) & 0x1F;
        info.manufacturer.append(letter >= 1 && letter <= 26 ? QChar('A' + letter - 1)
                                                             : QChar('?'));
    }
    // Unlike the maker id, the product code and numeric serial are little-endian: byte 10 is the
    // low byte.
    info.productCode = static_cast<quint16>(byteAt(edid, 10) | byteAt(edid, 11) << 8);
    info.serialNumber =
        static_cast<quint32>(byteAt(edid, 12)) | static_cast<quint32>(byteAt(edid, 13)) << 8 |
        static_cast<quint32>(byteAt(edid, 14)) << 16 | static_cast<quint32>(byteAt(edid, 15)) << 24;

    // The four descriptors sit at offsets 54, 72, 90 and 108. The last one ends at 126, so the
    // 128-byte length check covers every read here.
    for (int d = 0; d < descriptorCount; ++d) {
        const int offset = firstDescriptor + d * descriptorSize;
        // Display descriptors start with a zero pixel clock; detailed timings do not.
        if (byteAt(edid, offset) != 0 || byteAt(edid, offset + 1) != 0 ||
            byteAt(edid, offset + 2) != 0)
            continue;
        const quint8 tag = byteAt(edid, offset + 3);
        const QString text = descriptorText(edid, offset);
        if (text.isEmpty())
            continue;
        // Only the first non-empty descriptor of each tag is kept. Any other tag is ignored.
        if (tag == 0xFC && !info.monitorName)
            info.monitorName = text;
        else if (tag == 0xFF && !info.serialText)
            info.serialText = text;
    }
    return info;
}

} // namespace tavorin
