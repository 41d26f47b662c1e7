#include "model/LayoutsDirectReader.h"

#include "model/FieldRules.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace tavorin {

namespace {

// Values nested deeper than this inside unknown keys are left to the checked reader.
constexpr int maxSkipDepth = 256;

struct Number {
    bool isInteger = false; // plain digits within the signed 64-bit range
    qint64 integer = 0;
    double real = 0;

    // As the checked reader sees it: an integer converts to the nearest double.
    double toDouble() const { return isInteger ? double(integer) : real; }
};

constexpr auto hexDigits = [] {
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

int hexValue(char c) {
    return hexDigits[static_cast<unsigned char>(c)];
}

// Whether any of the eight bytes of `word` ends or interrupts plain ASCII text in a string:
// a quote, a backslash, a control character or a byte of 0x80 or more.
bool holdsSpecialByte(quint64 word) {
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const auto hasZeroByte = [](quint64 v) { return (v - ones) & ~v & highs; };
    return ((word & highs) | hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\')) |
            ((word - ones * 0x20) & ~word & highs)) != 0;
}

// The length of the well-formed UTF-8 sequence at `p` that starts with a byte of 0x80 or
// more, or 0. Overlong forms, surrogates, values beyond U+10FFFF, noncharacters and byte order
// marks (which Qt's decoders may drop) give 0: the checked reader decides about those.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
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

class Reader {
public:
    explicit Reader(QByteArrayView json)
        : p_(reinterpret_cast<const unsigned char*>(json.data())), end_(p_ + json.size()) {}

    bool document(std::vector<Layout>& layouts) {
        skipSpace();
        if (!arrayOf([&] {
                Layout layout;
                if (!this->layout(layout))
                    return false;
                layouts.push_back(std::move(layout));
                return true;
            }))
            return false;
        skipSpace();
        return p_ == end_;
    }

private:
    // ---- JSON ----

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
                if (holdsSpecialByte(word))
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
                        if (hexValue(char(p_[i])) < 0)
                            return false;
                    }
                    p_ += 6;
                    continue;
                }
                if (!std::strchr("\"\\/bfnrt", e) || e == 0)
                    return false;
                p_ += 2;
                continue;
            }
            if (c >= 0x80) {
                ascii = false;
                const int length = utf8SequenceLength(p_, end_);
                if (length == 0)
                    return false;
                p_ += length;
                continue;
            }
            ++p_;
        }
        return false;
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

    // Decodes a checked string that holds escapes: the text between them is UTF-8.
    static bool unescape(std::string_view raw, QString& out) {
        out.clear();
        out.reserve(qsizetype(raw.size()));
        size_t plainStart = 0;
        const auto flushPlain = [&](size_t plainEnd) {
            if (plainEnd > plainStart)
                out.append(
                    QString::fromUtf8(raw.data() + plainStart, qsizetype(plainEnd - plainStart)));
        };
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\')
                continue;
            flushPlain(i);
            const char e = raw[++i];
            switch (e) {
            case 'b':
                out.append(u'\b');
                break;
            case 'f':
                out.append(u'\f');
                break;
            case 'n':
                out.append(u'\n');
                break;
            case 'r':
                out.append(u'\r');
                break;
            case 't':
                out.append(u'\t');
                break;
            case 'u': {
                char16_t value = 0;
                for (size_t k = 1; k <= 4; ++k)
                    value = char16_t(value << 4 | hexValue(raw[i + k]));
                i += 4;
                // Pairs and lone halves of surrogates, and control characters, are the
                // checked reader's to judge.
                if (value < 0x20 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFEFF)
                    return false;
                out.append(QChar(value));
                break;
            }
            default: // " \ /
                out.append(QLatin1Char(e));
                break;
            }
            plainStart = i + 1;
        }
        flushPlain(raw.size());
        return true;
    }

    bool number(Number& out) {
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
        Number n;
        if (!number(n))
            return false;
        out = n.toDouble();
        return true;
    }

    // A whole number written as plain digits within [min, max]; anything else (1.0, 1e3, out
    // of range) is the checked reader's.
    bool integer(qint64& out, qint64 min, qint64 max) {
        Number n;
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
            const int high = hexValue(raw[i]);
            const int low = hexValue(raw[i + 1]);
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
        if (depth > maxSkipDepth)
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
            Number n;
            return number(n);
        }
        }
    }

    // ---- Records ----

    // Keys of one object seen so far: a key given twice is the checked reader's to judge.
    class Seen {
    public:
        bool first(int index) {
            const quint32 bit = quint32(1) << index;
            if (bits_ & bit)
                return false;
            bits_ |= bit;
            return true;
        }
        bool has(int index) const { return bits_ & (quint32(1) << index); }
        bool hasAll(std::initializer_list<int> indexes) const {
            for (int index : indexes) {
                if (!has(index))
                    return false;
            }
            return true;
        }

    private:
        quint32 bits_ = 0;
    };

    // Index of `key` in `keys`, or -1 for a key nothing reads. Documents are mostly written
    // in the order of `keys`: the one after the last found (`next`) is tried first.
    template <size_t N>
    static int keyIndex(std::string_view key, const std::string_view (&keys)[N], size_t& next) {
        if (next < N && keys[next] == key)
            return int(next++);
        for (size_t i = 0; i < N; ++i) {
            if (keys[i] == key) {
                next = i + 1;
                return int(i);
            }
        }
        return -1;
    }

    bool resolution(DisplayResolution& r) {
        static constexpr std::string_view keys[] = {"width", "height"};
        Seen seen;
        size_t next = 0;
        const bool read = objectOf([&](std::string_view key) {
            const int index = keyIndex(key, keys, next);
            if (index < 0)
                return skipValue();
            if (!seen.first(index))
                return false;
            constexpr qint64 lo = std::numeric_limits<qint64>::min();
            constexpr qint64 hi = std::numeric_limits<qint64>::max();
            return integer(index == 0 ? r.width : r.height, lo, hi);
        });
        return read && seen.hasAll({0, 1});
    }

    bool stringList(QStringList& list) {
        return arrayOf([&] {
            QString text;
            if (!string(text))
                return false;
            list.append(std::move(text));
            return true;
        });
    }

    bool monitorConfiguration(MonitorConfiguration& c) {
        enum { DisplayCount, DisplayIds, Description, Resolutions, Names };
        static constexpr std::string_view keys[] = {"displayCount", "displayIds", "description",
                                                    "displayResolutions", "displayNames"};
        Seen seen;
        size_t next = 0;
        const bool read = objectOf([&](std::string_view key) {
            const int index = keyIndex(key, keys, next);
            if (index < 0)
                return skipValue();
            if (!seen.first(index))
                return false;
            switch (index) {
            case DisplayCount:
                return integer(c.displayCount, std::numeric_limits<qint64>::min(),
                               std::numeric_limits<qint64>::max());
            case DisplayIds:
                return arrayOf([&] {
                    qint64 id = 0;
                    if (!integer(id, 0, std::numeric_limits<quint32>::max()))
                        return false;
                    c.displayIds.push_back(quint32(id));
                    return true;
                });
            case Description:
                return string(c.description);
            case Resolutions: {
                if (consumeNull())
                    return true;
                std::vector<DisplayResolution> list;
                if (!arrayOf([&] {
                        DisplayResolution r;
                        if (!resolution(r))
                            return false;
                        list.push_back(r);
                        return true;
                    }))
                    return false;
                c.displayResolutions = std::move(list);
                return true;
            }
            case Names: {
                if (consumeNull())
                    return true;
                QStringList names;
                if (!stringList(names))
                    return false;
                c.displayNames = std::move(names);
                return true;
            }
            }
            return false;
        });
        return read && seen.hasAll({DisplayCount, DisplayIds, Description});
    }

    bool frame(QRectF& out) {
        double x = 0, y = 0, width = 0, height = 0;
        const bool read = consume('[') && consume('[') && real(x) && consume(',') && real(y) &&
                          consume(']') && consume(',') && consume('[') && real(width) &&
                          consume(',') && real(height) && consume(']') && consume(']');
        if (!read)
            return false;
        out = QRectF(x, y, width, height);
        return !frameProblem(out);
    }

    bool window(WindowInfo& w) {
        enum {
            Id,
            AppBundleId,
            AppName,
            WindowTitle,
            Frame,
            DisplayId,
            WindowIndex,
            ZIndex,
            IsMinimized,
            IsOtherSpace,
            Desktop
        };
        static constexpr std::string_view keys[] = {
            "id",          "appBundleId", "appName",     "windowTitle",  "frame",  "displayId",
            "windowIndex", "zIndex",      "isMinimized", "isOtherSpace", "desktop"};
        constexpr qint64 lo = std::numeric_limits<qint64>::min();
        constexpr qint64 hi = std::numeric_limits<qint64>::max();
        Seen seen;
        size_t next = 0;
        const bool read = objectOf([&](std::string_view key) {
            const int index = keyIndex(key, keys, next);
            if (index < 0)
                return skipValue();
            if (!seen.first(index))
                return false;
            switch (index) {
            case Id:
                return uuid(w.id);
            case AppBundleId:
                return string(w.appBundleId);
            case AppName:
                return string(w.appName);
            case WindowTitle: {
                if (consumeNull())
                    return true;
                QString title;
                if (!string(title))
                    return false;
                w.windowTitle = std::move(title);
                return true;
            }
            case Frame:
                return frame(w.frame);
            case DisplayId: {
                qint64 id = 0;
                if (!integer(id, 0, std::numeric_limits<quint32>::max()))
                    return false;
                w.displayId = quint32(id);
                return true;
            }
            case WindowIndex:
                return integer(w.windowIndex, lo, hi);
            case ZIndex:
                return integer(w.zIndex, lo, hi);
            case IsMinimized:
                return boolean(w.isMinimized);
            case IsOtherSpace: {
                if (consumeNull())
                    return true;
                bool other = false;
                if (!boolean(other))
                    return false;
                w.isOtherSpace = other;
                return true;
            }
            case Desktop: {
                if (consumeNull())
                    return true;
                qint64 desktop = 0;
                if (!integer(desktop, lo, hi))
                    return false;
                // No desktop is numbered below -1 (every desktop): such a value is unknown.
                if (desktop >= -1)
                    w.desktop = desktop;
                return true;
            }
            }
            return false;
        });
        return read && seen.hasAll({Id, AppBundleId, AppName, Frame, DisplayId, WindowIndex, ZIndex,
                                    IsMinimized});
    }

    bool layout(Layout& l) {
        enum {
            Id,
            Name,
            Icon,
            Hotkey,
            HotkeyModifiers,
            HotkeyKeyCode,
            CreatedAt,
            UpdatedAt,
            MonitorConfig,
            Windows,
            ExcludedApps,
            ExcludedWindows
        };
        static constexpr std::string_view keys[] = {"id",
                                                    "name",
                                                    "icon",
                                                    "hotkey",
                                                    "hotkeyModifiers",
                                                    "hotkeyKeyCode",
                                                    "createdAt",
                                                    "updatedAt",
                                                    "monitorConfig",
                                                    "windows",
                                                    "excludedAppBundleIds",
                                                    "excludedWindowIds"};
        Seen seen;
        size_t next = 0;
        const bool read = objectOf([&](std::string_view key) {
            const int index = keyIndex(key, keys, next);
            if (index < 0)
                return skipValue();
            if (!seen.first(index))
                return false;
            switch (index) {
            case Id:
                return uuid(l.id);
            case Name:
                return string(l.name) && !nameLengthProblem(l.name);
            case Icon:
                return string(l.icon);
            case Hotkey: {
                if (consumeNull())
                    return true;
                QString hotkey;
                if (!string(hotkey))
                    return false;
                l.hotkey = std::move(hotkey);
                return true;
            }
            case HotkeyModifiers: {
                if (consumeNull())
                    return true;
                qint64 modifiers = 0;
                if (!integer(modifiers, 0, std::numeric_limits<qint64>::max()))
                    return false;
                l.hotkeyModifiers = quint64(modifiers);
                return true;
            }
            case HotkeyKeyCode: {
                if (consumeNull())
                    return true;
                qint64 code = 0;
                if (!integer(code, 0, std::numeric_limits<quint16>::max()))
                    return false;
                l.hotkeyKeyCode = quint16(code);
                return true;
            }
            case CreatedAt:
                return real(l.createdAt.secondsSinceReference);
            case UpdatedAt:
                return real(l.updatedAt.secondsSinceReference);
            case MonitorConfig:
                return monitorConfiguration(l.monitorConfig);
            case Windows:
                return arrayOf([&] {
                    WindowInfo w;
                    if (!window(w))
                        return false;
                    l.windows.push_back(std::move(w));
                    return true;
                });
            case ExcludedApps: {
                if (consumeNull())
                    return true;
                QSet<QString> set;
                if (!arrayOf([&] {
                        QString id;
                        if (!string(id))
                            return false;
                        set.insert(std::move(id));
                        return true;
                    }))
                    return false;
                l.excludedAppBundleIds = std::move(set);
                return true;
            }
            case ExcludedWindows: {
                if (consumeNull())
                    return true;
                QSet<QUuid> set;
                if (!arrayOf([&] {
                        QUuid id;
                        if (!uuid(id))
                            return false;
                        set.insert(id);
                        return true;
                    }))
                    return false;
                l.excludedWindowIds = std::move(set);
                return true;
            }
            }
            return false;
        });
        return read && seen.hasAll({Id, Name, Icon, CreatedAt, UpdatedAt, MonitorConfig, Windows});
    }

    const unsigned char* p_;
    const unsigned char* end_;
};

} // namespace

std::optional<std::vector<Layout>> readLayoutsDirectly(QByteArrayView json) {
    std::vector<Layout> layouts;
    Reader reader(json);
    if (!reader.document(layouts))
        return std::nullopt;
    return layouts;
}

} // namespace tavorin
