// Feeds arbitrary bytes to the layouts decoder. Besides memory errors and undefined behaviour
// it checks that whatever decodes also encodes, that writing is stable from then on, and that
// whatever is read straight from the bytes reads the same the checked way.
#include "model/LayoutJson.h"
#include "model/LayoutsDirectReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace tavorin;

namespace {

[[noreturn]] void failWith(const char* what, const QString& detail) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto direct = readLayoutsDirectly(bytes)) {
        const LayoutsDecoding checked = decodeLayoutsChecked(bytes);
        if (!checked.ok)
            failWith("read directly, refused the checked way", checked.error);
        if (*direct != checked.layouts ||
            encodeLayouts(*direct).bytes != encodeLayouts(checked.layouts).bytes)
            failWith("read differently the two ways",
                     QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 200))));
    }
    const LayoutsDecoding first = decodeLayouts(bytes);
    if (!first.ok) {
        if (first.error.isEmpty() || !first.layouts.empty())
            failWith("failure without description or with a partial list", first.error);
        return 0;
    }
    const LayoutsEncoding written = encodeLayouts(first.layouts);
    if (!written.ok)
        failWith("decoded layouts do not encode", written.error);
    const LayoutsDecoding second = decodeLayouts(written.bytes);
    if (!second.ok)
        failWith("encoded layouts do not decode", second.error);
    if (second.layouts.size() != first.layouts.size())
        failWith("layout count changed", QString::fromUtf8(written.bytes.left(200)));
    const LayoutsEncoding rewritten = encodeLayouts(second.layouts);
    if (rewritten.bytes != written.bytes)
        failWith("writing is not stable", QString::fromUtf8(written.bytes.left(200)));
    return 0;
}
