// Feeds arbitrary bytes to the layouts decoder. Besides memory errors and undefined behaviour
// it checks that whatever decodes also encodes, and that writing is stable from then on.
#include "model/LayoutJson.h"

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
    const LayoutsDecoding first =
        decodeLayouts(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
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
