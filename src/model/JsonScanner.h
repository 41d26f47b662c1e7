// Reads JSON text straight from its bytes, for readers that build their values without a
// JSON tree in between. It only answers for plainly well-formed text: a failed check, and
// anything Qt's JSON reader may treat its own way (said where it is checked), makes the reading
// method return false, and the caller then reads the text the checked way with Qt's reader.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace tavorin {

namespace jsonscan {

// Values nested deeper than this are left to the checked reader.
inline constexpr int maxSkipDepth = 256;

struct Number {
    bool isInteger = false; // plain digits within the signed 64-bit range
    qint64 integer = 0;
    double real = 0;

    // As the checked reader sees it: an integer converts to the nearest double.
    double toDouble() const { return isInteger ? double(integer) : real; }
};

inline constexpr auto hexDigits = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - 'A' + 10);
    return values;
}();

inline int hexValue(char c) {
    return hexDigits[static_cast<unsigned char>(c)];
}

// Whether any of the eight bytes of `word` ends or interrupts plain ASCII text in a string:
// a quote, a backslash, a control character or a byte of 0x80 or more.
inline bool holdsSpecialByte(quint64 word) {
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const auto hasZeroByte = [](quint64 v) { return (v - ones) & ~v & highs; };
    return ((word & highs) | hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\')) |
            ((word - ones * 0x20) & ~word & highs)) != 0;
}

// The length of the well-formed UTF-8 sequence at `p` that starts with a byte of 0x80 or
// more, or 0. Overlong forms, surrogates, values beyond U+10FFFF, noncharacters and byte order
// marks (which Qt's decoders may drop) give 0: the checked reader decides about those.
inline int utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    int length = 0;
    char32_t value = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    if ((value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFE) == 0xFFFE || value == 0xFEFF)
        return 0;
    return length;
}

} // namespace jsonscan

class JsonScanner {
public:
    explicit JsonScanner(QByteArrayView json)
        : p_(reinterpret_cast<const unsigned char*>(json.data())), end_(p_ + json.size()) {}

    // Whether only white space is left.
    bool atEnd() {
        skipSpace();
        return p_ == end_;
    }
    // Where reading stands, to come back to or to take the text read since.
    const char* position() const { return reinterpret_cast<const char*>(p_); }
    void rewind(const char* to) { p_ = reinterpret_cast<const unsigned char*>(to); }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    bool consume(char c) {
        skipSpace();
        if (p_ == end_ || *p_ != static_cast<unsigned char>(c))
            return false;
        ++p_;
        return true;
    }

    bool peekIs(char c) {
        skipSpace();
        return p_ < end_ && *p_ == static_cast<unsigned char>(c);
    }

    bool consumeWord(std::string_view word) {
        if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // A null where an optional value may stand: consumed, and the value is absent.
    bool consumeNull() {
        skipSpace();
        return p_ < end_ && *p_ == 'n' && consumeWord("null");
    }

    // The raw text between the quotes of a string, checked; `escaped` tells whether it
    // holds escapes, which rawString leaves in.
    bool rawString(std::string_view& raw, bool& escaped, bool& ascii) {
        if (!consume('"'))
            return false;
        const unsigned char* start = p_;
        escaped = false;
        ascii = true;
        while (p_ < end_) {
            // Most strings are plain ASCII: eight bytes at a time up to the first that is not.
            while (end_ - p_ >= 8) {
                quint64 word;
                std::memcpy(&word, p_, 8);
                if (jsonscan::holdsSpecialByte(word))
                    break;
                p_ += 8;
            }
            if (p_ == end_)
                break;
            const unsigned char c = *p_;
            if (c == '"') {
                raw = std::string_view(reinterpret_cast<const char*>(start), size_t(p_ - start));
                ++p_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                escaped = true;
                if (end_ - p_ < 2)
                    return false;
                const unsigned char e = p_[1];
                if (e == 'u') {
                    if (end_ - p_ < 6)
                        return false;
                    for (int i = 2; i < 6; ++i) {
                        if (jsonscan::hexValue(char(p_[i])) < 0)
                            return false;
                    }
                    p_ += 6;
                    continue;
                }
                if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                    e != 'r' && e != 't')
                    return false;
                p_ += 2;
                continue;
            }
            if (c >= 0x80) {
                ascii = false;
                const int length = jsonscan::utf8SequenceLength(p_, end_);
                if (length == 0)
                    return false;
                p_ += length;
                continue;
            }
            ++p_;
        }
        return false;
    }

    // A string as its UTF-8 bytes.
    bool utf8String(QByteArray& out) {
        std::string_view raw;
        bool escaped = false;
        bool ascii = true;
        if (!rawString(raw, escaped, ascii))
            return false;
        if (!escaped) {
            out = QByteArray(raw.data(), qsizetype(raw.size()));
            return true;
        }
        return unescape(raw, out);
    }

    bool string(QString& out) {
        std::string_view raw;
        bool escaped = false;
        bool ascii = true;
        if (!rawString(raw, escaped, ascii))
            return false;
        if (!escaped) {
            out = ascii ? QString::fromLatin1(raw.data(), qsizetype(raw.size()))
                        : QString::fromUtf8(raw.data(), qsizetype(raw.size()));
            return true;
        }
        return unescape(raw, out);
    }

    // Decodes a checked string that holds escapes: the text between them is UTF-8, and so is
    // what is built before it becomes a QString in one go.
    static bool unescape(std::string_view raw, QString& out) {
        QByteArray utf8;
        if (!unescape(raw, utf8))
            return false;
        out = QString::fromUtf8(utf8);
        return true;
    }
    static bool unescape(std::string_view raw, QByteArray& utf8) {
        utf8 = QByteArray(qsizetype(raw.size()), Qt::Uninitialized);
        char* to = utf8.data();
        for (size_t i = 0; i < raw.size();) {
            const char* from = raw.data() + i;
            const void* backslash = std::memchr(from, '\\', raw.size() - i);
            const size_t plain =
                backslash ? size_t(static_cast<const char*>(backslash) - from) : raw.size() - i;
            std::memcpy(to, from, plain);
            to += plain;
            i += plain;
            if (i == raw.size())
                break;
            const char e = raw[i + 1];
            i += 2;
            switch (e) {
            case 'b':
                *to++ = '\b';
                break;
            case 'f':
                *to++ = '\f';
                break;
            case 'n':
                *to++ = '\n';
                break;
            case 'r':
                *to++ = '\r';
                break;
            case 't':
                *to++ = '\t';
                break;
            case 'u': {
                char32_t value = 0;
                for (size_t k = 0; k < 4; ++k)
                    value = value << 4 | char32_t(jsonscan::hexValue(raw[i + k]));
                i += 4;
                // Surrogates, control characters and byte order marks are the checked
                // reader's to judge.
                if (value < 0x20 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFEFF)
                    return false;
                // At most three bytes, no more than the six of the escape.
                if (value < 0x80) {
                    *to++ = char(value);
                } else if (value < 0x800) {
                    *to++ = char(0xC0 | value >> 6);
                    *to++ = char(0x80 | (value & 0x3F));
                } else {
                    *to++ = char(0xE0 | value >> 12);
                    *to++ = char(0x80 | (value >> 6 & 0x3F));
                    *to++ = char(0x80 | (value & 0x3F));
                }
                break;
            }
            default: // " \\ /
                *to++ = e;
                break;
            }
        }
        utf8.truncate(to - utf8.data());
        return true;
    }

    bool number(jsonscan::Number& out) {
        skipSpace();
        const unsigned char* start = p_;
        bool integer = true;
        bool nonZeroDigit = false;
        if (p_ < end_ && *p_ == '-')
            ++p_;
        if (p_ < end_ && *p_ == '0') {
            ++p_;
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                nonZeroDigit |= *p_++ != '0';
        } else {
            return false;
        }
        if (p_ < end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9')
                return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                nonZeroDigit |= *p_++ != '0';
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9')
                return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        }
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(p_);
        if (integer) {
            long long n = 0;
            const auto [at, error] = std::from_chars(first, last, n);
            if (error == std::errc() && at == last) {
                // A negative zero is the checked reader's, as below.
                if (n == 0 && *first == '-')
                    return false;
                out = {true, n, 0};
                return true;
            }
            if (error != std::errc::result_out_of_range)
                return false;
        }
        double d = 0;
        const auto [at, error] = std::from_chars(first, last, d);
        if (error != std::errc() || at != last || !std::isfinite(d))
            return false;
        // Underflow is the checked reader's to judge, and so is a negative zero, whose sign
        // Qt's reader does not keep.
        if (std::fpclassify(d) == FP_SUBNORMAL || (d == 0 && (nonZeroDigit || std::signbit(d))))
            return false;
        out = {false, 0, d};
        return true;
    }

    bool real(double& out) {
        jsonscan::Number n;
        if (!number(n))
            return false;
        out = n.toDouble();
        return true;
    }

    // A whole number written as plain digits within [min, max]; anything else (1.0, 1e3, out
    // of range) is the checked reader's.
    bool integer(qint64& out, qint64 min, qint64 max) {
        jsonscan::Number n;
        if (!number(n) || !n.isInteger || n.integer < min || n.integer > max)
            return false;
        out = n.integer;
        return true;
    }

    bool boolean(bool& out) {
        skipSpace();
        if (p_ < end_ && *p_ == 't' && consumeWord("true")) {
            out = true;
            return true;
        }
        if (p_ < end_ && *p_ == 'f' && consumeWord("false")) {
            out = false;
            return true;
        }
        return false;
    }

    bool uuid(QUuid& out) {
        std::string_view raw;
        bool escaped = false;
        bool ascii = true;
        if (!rawString(raw, escaped, ascii) || escaped || raw.size() != 36)
            return false;
        unsigned char bytes[16];
        int byte = 0;
        for (size_t i = 0; i < 36;) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (raw[i] != '-')
                    return false;
                ++i;
                continue;
            }
            const int high = jsonscan::hexValue(raw[i]);
            const int low = jsonscan::hexValue(raw[i + 1]);
            if (high < 0 || low < 0)
                return false;
            bytes[byte++] = static_cast<unsigned char>(high << 4 | low);
            i += 2;
        }
        out = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
        return true;
    }

    // Calls element() for each element of an array; element() reads one value.
    template <typename Element> bool arrayOf(Element&& element) {
        if (!consume('['))
            return false;
        if (consume(']'))
            return true;
        do {
            if (!element())
                return false;
        } while (consume(','));
        return consume(']');
    }

    // Calls member(key) for each member of an object, with the key's raw text; member()
    // reads the value. Keys with escapes are left to the checked reader.
    template <typename Member> bool objectOf(Member&& member) {
        if (!consume('{'))
            return false;
        if (consume('}'))
            return true;
        do {
            std::string_view key;
            bool escaped = false;
            bool ascii = true;
            if (!rawString(key, escaped, ascii) || escaped || !consume(':'))
                return false;
            if (!member(key))
                return false;
        } while (consume(','));
        return consume('}');
    }

    // Checks and passes over a value of a key nothing reads.
    bool skipValue(int depth = 0) {
        if (depth > jsonscan::maxSkipDepth)
            return false;
        skipSpace();
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '{':
            return objectOf([&](std::string_view) { return skipValue(depth + 1); });
        case '[':
            return arrayOf([&] { return skipValue(depth + 1); });
        case '"': {
            std::string_view raw;
            bool escaped = false;
            bool ascii = true;
            if (!rawString(raw, escaped, ascii))
                return false;
            if (escaped) {
                QString text;
                return unescape(raw, text);
            }
            return true;
        }
        case 't':
            return consumeWord("true");
        case 'f':
            return consumeWord("false");
        case 'n':
            return consumeWord("null");
        default: {
            jsonscan::Number n;
            return number(n);
        }
        }
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

} // namespace tavorin
