// Reads the few fields Tavorin needs from a monitor's EDID block.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tavorin {

struct EdidInfo {
    QString manufacturer; // three-letter PNP id, e.g. "DEL"
    quint16 productCode = 0;
    quint32 serialNumber = 0;
    std::optional<QString> monitorName; // display descriptor 0xFC
    std::optional<QString> serialText;  // display descriptor 0xFF
};

// Nothing when the block is shorter than the 128-byte base block or lacks the EDID header.
std::optional<EdidInfo> parseEdid(QByteArrayView edid);

} // namespace tavorin
