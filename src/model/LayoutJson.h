// The layouts document: the stored list of layouts and the export file are the same JSON array.
#pragma once

#include "model/Layout.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace tavorin {

// Larger documents are refused before parsing: their parsed form would take about ten times
// their size in memory. A layout of 20 windows takes about 7 KB, so this holds thousands.
inline constexpr qsizetype maxLayoutsDocumentBytes = 64 * 1024 * 1024;

// A document reads whole or not at all: on failure `layouts` is empty and `error` says what
// is wrong and where (layout index and key).
struct LayoutsDecoding {
    bool ok = false;
    std::vector<Layout> layouts;
    QString error;
};
LayoutsDecoding decodeLayouts(QByteArrayView json);
// The same, always through a JSON tree with every value checked: what decodeLayouts falls back
// on for any document it cannot read straight from the bytes. Tests compare the two ways.
LayoutsDecoding decodeLayoutsChecked(QByteArrayView json);

// Compact UTF-8. Fails, with no bytes, on a number JSON cannot hold (NaN, infinity).
struct LayoutsEncoding {
    bool ok = false;
    QByteArray bytes;
    QString error;
};
LayoutsEncoding encodeLayouts(const std::vector<Layout>& layouts);

} // namespace tavorin
