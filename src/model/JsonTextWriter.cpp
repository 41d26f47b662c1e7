/*
 * Streams compact JSON text into a growing byte buffer, with no tree built in between. Most tokens
 * ask room() for their worst-case size, write through the returned pointer, and commit() the end
 * they reached. The only state shared between calls is `needsComma_`, which decides whether the
 * next token needs a separating comma. The writer does not check structure, so callers must pair
 * each begin with its end and put key() before each value inside an object. take() hands out the
 * text and resets the writer for another document.
 */
#include "model/JsonTextWriter.h"

#include <charconv>

namespace tavorin {

QByteArray JsonTextWriter::take() {
    // Only the `used_` bytes are copied. The buffer keeps its size, so a writer that is used again
    // starts with that capacity.
    QByteArray bytes(buffer_.data(), qsizetype(used_));
    used_ = 0;
    // Without this reset, the first value of the next document would be preceded by a comma.
    needsComma_ = false;
    return bytes;
}

void JsonTextWriter::put(const char* text, size_t n) {
    // room(n) grows the buffer when needed, so the copy never runs past its end.
    std::copy_n(text, n, room(n));
    used_ += n;
}

// Every value calls this, containers included. Example: after "{" and key("a"), the flag is false,
// so integer(1) writes no comma and sets the flag; key("b") then writes ",\"b\":", giving
// {"a":1,"b":...}.
void JsonTextWriter::beforeValue() {
    if (needsComma_)
        put(',');
    needsComma_ = true;
}

void JsonTextWriter::beginObject() {
    beforeValue();
    put('{');
    needsComma_ = false;
}

// A closing bracket never takes a comma. The container just closed counts as a value, so whatever
// follows it is separated.
void JsonTextWriter::endObject() {
    put('}');
    needsComma_ = true;
}

void JsonTextWriter::beginArray() {
    beforeValue();
    put('[');
    needsComma_ = false;
}

void JsonTextWriter::endArray() {
    put(']');
    needsComma_ = true;
}

void JsonTextWriter::key(QLatin1StringView name) {
    // Four extra bytes cover the possible comma, the two quotes and the colon. The key writes its
    // own comma instead of calling beforeValue, so the whole token goes into one reservation.
    char* p = room(size_t(name.size()) + 4);
    if (needsComma_)
        *p++ = ',';
    *p++ = '"';
    p = std::copy_n(name.data(), name.size(), p);
    *p++ = '"';
    *p++ = ':';
    commit(p);
    needsComma_ = false;
}

void JsonTextWriter::string(QStringView text) {
    beforeValue();
    static constexpr char hex[] = "0123456789abcdef";
    const qsizetype n = text.size();
    // Each UTF-16 unit takes at most six bytes (a \u00XX escape); a pair takes four.
    char* p = room(size_t(n) * 6 + 2);
    *p++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            switch (c) {
            case u'"':
                *p++ = '\\', *p++ = '"';
                break;
            case u'\\':
                *p++ = '\\', *p++ = '\\';
                break;
            case u'\n':
                *p++ = '\\', *p++ = 'n';
                break;
            case u'\r':
                *p++ = '\\', *p++ = 'r';
                break;
            case u'\t':
                *p++ = '\\', *p++ = 't';
                break;
            default:
                if (c < 0x20) {
                    *p++ = '\\', *p++ = 'u', *p++ = '0', *p++ = '0';
                    *p++ = hex[c >> 4], *p++ = hex[c & 0xf];
                } else {
                    *p++ = char(c);
                }
            }
        } else if (c < 0x800) {
            *p++ = char(0xc0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A valid pair becomes one four-byte sequence. For example, U+1F600 becomes F0 9F 98
            // 80. Two input units take four output bytes, well inside their twelve-byte allowance.
            const char32_t u = QChar::surrogateToUcs4(c, text[++i].unicode());
            *p++ = char(0xf0 | (u >> 18));
            *p++ = char(0x80 | ((u >> 12) & 0x3f));
            *p++ = char(0x80 | ((u >> 6) & 0x3f));
            *p++ = char(0x80 | (u & 0x3f));
        } else {
            // A lone surrogate has no UTF-8 form; it becomes U+FFFD, as QString::toUtf8 does.
            const char16_t u = QChar::isSurrogate(c) ? char16_t(0xfffd) : c;
            *p++ = char(0xe0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3f));
            *p++ = char(0x80 | (u & 0x3f));
        }
    }
    *p++ = '"';
    // Only the bytes actually written count, not the six-per-unit maximum reserved above.
    commit(p);
}

void JsonTextWriter::integer(qint64 n) {
    beforeValue();
    char* p = room(24);
    // The longest qint64, "-9223372036854775808", needs 20 characters, so 24 bytes always suffice.
    // to_chars returns the end of the digits.
    commit(std::to_chars(p, p + 24, n).ptr);
}

void JsonTextWriter::number(double d) {
    beforeValue();
    // Shortest round-trip form, e.g. 0.1, 786000000.25, 1e+20; every form is valid JSON.
    char* p = room(32);
    commit(std::to_chars(p, p + 32, d).ptr);
}

void JsonTextWriter::boolean(bool b) {
    beforeValue();
    // Literals go through put() because they have no pointer-and-commit step.
    if (b)
        put("true", 4);
    else
        put("false", 5);
}

void JsonTextWriter::uuid(const QUuid& id) {
    beforeValue();
    static constexpr char hex[] = "0123456789ABCDEF";
    // Thirty-eight bytes are the 36 characters plus the two quotes.
    char* p = room(38);
    // Writes `count` hex digits, most significant nibble first. For example, data2 0x1a2b with
    // count 4 uses shifts 12, 8, 4 and 0 and gives "1A2B".
    const auto digits = [&](quint64 value, int count) {
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4)
            *p++ = hex[(value >> shift) & 0xf];
    };
    *p++ = '"';
    digits(id.data1, 8);
    *p++ = '-';
    digits(id.data2, 4);
    *p++ = '-';
    digits(id.data3, 4);
    *p++ = '-';
    // The first two bytes of data4 form the four-digit fourth group, high byte first.
    digits(quint64(id.data4[0]) << 8 | id.data4[1], 4);
    *p++ = '-';
    // The remaining six bytes form the twelve-digit last group.
    for (int i = 2; i < 8; ++i)
        digits(id.data4[i], 2);
    *p++ = '"';
    commit(p);
}

// Built from the public calls, so the same comma state separates the parts. For example,
// QRectF(10, 20, 300, 400) gives [[10,20],[300,400]].
void JsonTextWriter::rect(const QRectF& r) {
    beginArray();
    beginArray();
    number(r.x());
    number(r.y());
    endArray();
    beginArray();
    number(r.width());
    number(r.height());
    endArray();
    endArray();
}

} // namespace tavorin
