/*
 * Reads a JSON array of layouts straight from its bytes into Layout records, giving up at the
 * first doubt instead of explaining it. Reader keeps one JsonScanner over the input. Each of its
 * methods reads one value at the scanner's position and returns false as soon as something does
 * not fit, and every caller returns that false at once. objectWithKeys handles every object: it
 * matches each key to its index, refuses a key seen twice, skips unknown keys and checks the
 * required ones. sharedString caches short unescaped texts by their raw bytes, so records that
 * repeat a text get one QString between them.
 */
#include "model/LayoutsDirectReader.h"

#include "model/FieldRules.h"
#include "model/JsonScanner.h"

#include <limits>
#include <string_view>
#include <unordered_map>

namespace tavorin {

namespace {

// Holds the scanner and the text cache for one document; one Reader reads one input once, since
// the cache's keys point into that input.
class Reader {
public:
    explicit Reader(QByteArrayView json) : in_(json) {}

    // The whole input must be one array of layout objects that ends the input as atEnd judges it,
    // so trailing content fails the read. Layouts already pushed stay in `layouts` on failure;
    // readLayoutsDirectly then drops them.
    bool document(std::vector<Layout>& layouts) {
        in_.skipSpace();
        if (!in_.arrayOf([&] {
                Layout layout;
                if (!this->layout(layout))
                    return false;
                layouts.push_back(std::move(layout));
                return true;
            }))
            return false;
        return in_.atEnd();
    }

private:
    // Keys of one object seen so far: a key given twice is the checked reader's to judge.
    class Seen {
    public:
        // One bit per key index, so every key list read through Seen must have at most 32 entries.
        // Returns false the second time an index is seen.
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
        // Trace with keys {"width", "height"}: "width" then "height" each hit keys[next] (next
        // goes 0, 1, 2). With "height" first, the scan finds it at 1 and sets next to 2; "width"
        // then fails the fast check (next == N) and the scan finds it at 0.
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

    // One object whose keys are `keys`: `field` reads the value of each key it knows, keys
    // nothing reads are skipped, and a key given twice is the checked reader's to judge. True
    // when the object was read and held every key of `required`.
    template <size_t N, typename Field>
    bool objectWithKeys(const std::string_view (&keys)[N], std::initializer_list<int> required,
                        Field field) {
        Seen seen;
        size_t next = 0;
        // An unknown key's value is skipped whatever its type; a repeated known key returns false,
        // which ends the object read.
        const bool read = in_.objectOf([&](std::string_view key) {
            const int index = keyIndex(key, keys, next);
            if (index < 0)
                return in_.skipValue();
            if (!seen.first(index))
                return false;
            return field(index);
        });
        // Required keys are checked only after the closing brace, so {"width": 3} reads without
        // error and still fails here for lack of "height".
        return read && seen.hasAll(required);
    }

    bool resolution(DisplayResolution& r) {
        static constexpr std::string_view keys[] = {"width", "height"};
        return objectWithKeys(keys, {0, 1}, [&](int index) {
            constexpr qint64 lo = std::numeric_limits<qint64>::min();
            constexpr qint64 hi = std::numeric_limits<qint64>::max();
            // Index 0 is "width", 1 is "height"; both take the full qint64 range.
            return in_.integer(index == 0 ? r.width : r.height, lo, hi);
        });
    }

    bool stringList(QStringList& list) {
        // On failure `list` keeps the strings read so far; every caller fails the whole read in
        // that case.
        return in_.arrayOf([&] {
            QString text;
            if (!in_.string(text))
                return false;
            list.append(std::move(text));
            return true;
        });
    }

    bool monitorConfiguration(MonitorConfiguration& c) {
        enum { DisplayCount, DisplayIds, Description, Resolutions, Names };
        static constexpr std::string_view keys[] = {"displayCount", "displayIds", "description",
                                                    "displayResolutions", "displayNames"};
        // Only count, ids and description are required; resolutions and names may be absent or
        // null.
        return objectWithKeys(keys, {DisplayCount, DisplayIds, Description}, [&](int index) {
            switch (index) {
            case DisplayCount:
                return in_.integer(c.displayCount, std::numeric_limits<qint64>::min(),
                                   std::numeric_limits<qint64>::max());
            case DisplayIds:
                return in_.arrayOf([&] {
                    qint64 id = 0;
                    // The range stops at the quint32 maximum, so the cast below cannot truncate:
                    // 4294967296 is refused.
                    if (!in_.integer(id, 0, std::numeric_limits<quint32>::max()))
                        return false;
                    c.displayIds.push_back(quint32(id));
                    return true;
                });
            case Description:
                return sharedString(c.description);
            case Resolutions: {
                // A null leaves c.displayResolutions as it was.
                if (in_.consumeNull())
                    return true;
                std::vector<DisplayResolution> list;
                if (!in_.arrayOf([&] {
                        DisplayResolution r;
                        if (!resolution(r))
                            return false;
                        list.push_back(r);
                        return true;
                    }))
                    return false;
                // The list is built locally and assigned only once the whole array has been read.
                c.displayResolutions = std::move(list);
                return true;
            }
            case Names: {
                if (in_.consumeNull())
                    return true;
                QStringList names;
                if (!stringList(names))
                    return false;
                c.displayNames = std::move(names);
                return true;
            }
            }
            // Reached only for an index with no case above; every index keyIndex can return for
            // these keys has one.
            return false;
        });
    }

    bool frame(QRectF& out) {
        double x = 0, y = 0, width = 0, height = 0;
        // The frame must be exactly [[x, y], [width, height]]: [[10, 20], [300, 200]] gives
        // QRectF(10, 20, 300, 200).
        const bool read = in_.consume('[') && in_.consume('[') && in_.real(x) && in_.consume(',') &&
                          in_.real(y) && in_.consume(']') && in_.consume(',') && in_.consume('[') &&
                          in_.real(width) && in_.consume(',') && in_.real(height) &&
                          in_.consume(']') && in_.consume(']');
        if (!read)
            return false;
        out = QRectF(x, y, width, height);
        // A frame that frameProblem objects to fails the whole document, though `out` has already
        // been set.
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
        // windowTitle, isOtherSpace and desktop may be absent or null; every other key is
        // required.
        return objectWithKeys(
            keys, {Id, AppBundleId, AppName, Frame, DisplayId, WindowIndex, ZIndex, IsMinimized},
            [&](int index) {
                switch (index) {
                case Id:
                    return in_.uuid(w.id);
                case AppBundleId:
                    return sharedString(w.appBundleId);
                case AppName:
                    return sharedString(w.appName);
                case WindowTitle: {
                    if (in_.consumeNull())
                        return true;
                    QString title;
                    if (!in_.string(title))
                        return false;
                    w.windowTitle = std::move(title);
                    return true;
                }
                case Frame:
                    return frame(w.frame);
                case DisplayId: {
                    qint64 id = 0;
                    // As with display ids, the range 0 to the quint32 maximum keeps the cast
                    // exact.
                    if (!in_.integer(id, 0, std::numeric_limits<quint32>::max()))
                        return false;
                    w.displayId = quint32(id);
                    return true;
                }
                case WindowIndex:
                    return in_.integer(w.windowIndex, lo, hi);
                case ZIndex:
                    return in_.integer(w.zIndex, lo, hi);
                case IsMinimized:
                    return in_.boolean(w.isMinimized);
                case IsOtherSpace: {
                    if (in_.consumeNull())
                        return true;
                    bool other = false;
                    if (!in_.boolean(other))
                        return false;
                    w.isOtherSpace = other;
                    return true;
                }
                case Desktop: {
                    if (in_.consumeNull())
                        return true;
                    qint64 desktop = 0;
                    // Any qint64 reads; a value such as -5 is then accepted but left out of
                    // w.desktop.
                    if (!in_.integer(desktop, lo, hi))
                        return false;
                    // No desktop is numbered below -1 (every desktop): such a value is unknown.
                    if (desktop >= -1)
                        w.desktop = desktop;
                    return true;
                }
                }
                return false;
            });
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
        // The hotkey fields and both exclusion lists are optional and may be null.
        return objectWithKeys(
            keys, {Id, Name, Icon, CreatedAt, UpdatedAt, MonitorConfig, Windows}, [&](int index) {
                switch (index) {
                case Id:
                    return in_.uuid(l.id);
                case Name:
                    // A name that nameLengthProblem objects to fails the document.
                    return in_.string(l.name) && !nameLengthProblem(l.name);
                case Icon:
                    return sharedString(l.icon);
                case Hotkey: {
                    if (in_.consumeNull())
                        return true;
                    QString hotkey;
                    if (!in_.string(hotkey))
                        return false;
                    l.hotkey = std::move(hotkey);
                    return true;
                }
                case HotkeyModifiers: {
                    if (in_.consumeNull())
                        return true;
                    qint64 modifiers = 0;
                    // Negative modifiers are refused, so the cast to quint64 keeps the value
                    // unchanged.
                    if (!in_.integer(modifiers, 0, std::numeric_limits<qint64>::max()))
                        return false;
                    l.hotkeyModifiers = quint64(modifiers);
                    return true;
                }
                case HotkeyKeyCode: {
                    if (in_.consumeNull())
                        return true;
                    qint64 code = 0;
                    // 0 to 65535, the quint16 range, so the cast below is exact.
                    if (!in_.integer(code, 0, std::numeric_limits<quint16>::max()))
                        return false;
                    l.hotkeyKeyCode = quint16(code);
                    return true;
                }
                case CreatedAt:
                    // Both timestamps are read as plain reals, kept as seconds.
                    return in_.real(l.createdAt.secondsSinceReference);
                case UpdatedAt:
                    return in_.real(l.updatedAt.secondsSinceReference);
                case MonitorConfig:
                    return monitorConfiguration(l.monitorConfig);
                case Windows:
                    // Each element is read into a fresh WindowInfo, so nothing carries over from
                    // the previous window.
                    return in_.arrayOf([&] {
                        WindowInfo w;
                        if (!window(w))
                            return false;
                        l.windows.push_back(std::move(w));
                        return true;
                    });
                case ExcludedApps: {
                    if (in_.consumeNull())
                        return true;
                    QSet<QString> set;
                    if (!in_.arrayOf([&] {
                            QString id;
                            if (!in_.string(id))
                                return false;
                            // Duplicates collapse: ["a", "a"] gives a set of one.
                            set.insert(std::move(id));
                            return true;
                        }))
                        return false;
                    l.excludedAppBundleIds = std::move(set);
                    return true;
                }
                case ExcludedWindows: {
                    if (in_.consumeNull())
                        return true;
                    QSet<QUuid> set;
                    if (!in_.arrayOf([&] {
                            QUuid id;
                            if (!in_.uuid(id))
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
    }

    // A text that recurs in many records (an application's name, an icon): records read from
    // the same bytes share one copy, which also spares an allocation each.
    bool sharedString(QString& out) {
        // The start is kept so that the same string can be read again by the full decoder.
        const char* start = in_.position();
        std::string_view raw;
        bool escaped = false;
        bool ascii = true;
        if (!in_.rawString(raw, escaped, ascii))
            return false;
        // Escaped or longer than 256 bytes: the scanner's own decoder reads it, and it never
        // enters the cache.
        if (escaped || raw.size() > maxSharedLength) {
            in_.rewind(start);
            return in_.string(out);
        }
        if (const auto found = shared_.find(raw); found != shared_.end()) {
            // QString copies share their data (Qt's implicit sharing), so a hit costs no
            // allocation.
            out = found->second;
            return true;
        }
        // For pure ASCII bytes, Latin-1 decoding gives the same text as UTF-8 and skips the UTF-8
        // checks.
        out = ascii ? QString::fromLatin1(raw.data(), qsizetype(raw.size()))
                    : QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        // After 4096 distinct texts, new ones are still decoded but no longer stored.
        if (shared_.size() < maxShared)
            shared_.emplace(raw, out);
        return true;
    }

    static constexpr size_t maxSharedLength = 256;
    static constexpr size_t maxShared = 4096;

    JsonScanner in_;
    // Keyed by the text as it stands in the document, which outlives the reading.
    std::unordered_map<std::string_view, QString> shared_;
};

} // namespace

// Any failure, even after many layouts have been read, gives nothing at all.
std::optional<std::vector<Layout>> readLayoutsDirectly(QByteArrayView json) {
    std::vector<Layout> layouts;
    Reader reader(json);
    if (!reader.document(layouts))
        return std::nullopt;
    return layouts;
}

} // namespace tavorin
