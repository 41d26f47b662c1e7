/*
 * Reads and writes the layouts document, a JSON array of layout objects. Decoding first tries
 * readLayoutsDirectly on input within the size limit. Otherwise it takes decodeLayoutsChecked,
 * which parses a tree and walks it with JsonReader, sending failures into one JsonFailure, and
 * drops every layout once anything fails. The read functions each return a default record when the
 * value is not an object. Encoding first scans every layout for numbers JSON cannot hold, then
 * streams all layouts through one JsonTextWriter. Optional keys are written only when present,
 * which the read functions map back to present or absent.
 */
#include "model/LayoutJson.h"

#include "model/FieldRules.h"
#include "model/JsonReader.h"
#include "model/JsonTextWriter.h"
#include "model/JsonWriter.h"
#include "model/LayoutsDirectReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavorin {

using namespace Qt::StringLiterals;

namespace {

// ---- Reading ----

DisplayResolution readResolution(const JsonReader& r) {
    if (!r.expectObject())
        return {};
    return {r.required<qint64>("width"_L1), r.required<qint64>("height"_L1)};
}

MonitorConfiguration readMonitorConfiguration(const JsonReader& r) {
    MonitorConfiguration c;
    if (!r.expectObject())
        return c;
    c.displayCount = r.required<qint64>("displayCount"_L1);
    c.displayIds = r.requiredArray("displayIds"_L1).list<quint32>("display id");
    c.description = r.required<QString>("description"_L1);
    // An absent key leaves the optional empty, while an empty array gives an empty list. The
    // writer keeps the same difference.
    if (const auto resolutions = r.optionalArray("displayResolutions"_L1)) {
        std::vector<DisplayResolution> list;
        resolutions->forEach("resolution",
                             [&](const JsonReader& e) { list.push_back(readResolution(e)); });
        c.displayResolutions = std::move(list);
    }
    if (const auto names = r.optionalArray("displayNames"_L1)) {
        const std::vector<QString> list = names->list<QString>("display name");
        c.displayNames = QStringList(list.begin(), list.end());
    }
    return c;
}

WindowInfo readWindow(const JsonReader& r) {
    WindowInfo w;
    if (!r.expectObject())
        return w;
    w.id = r.required<QUuid>("id"_L1);
    w.appBundleId = r.required<QString>("appBundleId"_L1);
    w.appName = r.required<QString>("appName"_L1);
    w.windowTitle = r.optional<QString>("windowTitle"_L1);
    w.frame = r.required<QRectF>("frame"_L1);
    // Skipped once reading has failed, so a failure already recorded, such as a missing frame,
    // stays the one reported.
    if (const auto problem = frameProblem(w.frame); problem && !r.failed())
        r.at("frame"_L1).fail(*problem);
    w.displayId = r.required<quint32>("displayId"_L1);
    w.windowIndex = r.required<qint64>("windowIndex"_L1);
    w.zIndex = r.required<qint64>("zIndex"_L1);
    w.isMinimized = r.required<bool>("isMinimized"_L1);
    w.isOtherSpace = r.optional<bool>("isOtherSpace"_L1);
    // No desktop is numbered below -1 (every desktop): such a value is treated as unknown.
    w.desktop = r.optional<qint64>("desktop"_L1);
    // For example, -5 becomes unknown, while -1 is kept.
    if (w.desktop && *w.desktop < -1)
        w.desktop.reset();
    return w;
}

Layout readLayout(const JsonReader& r) {
    Layout l;
    if (!r.expectObject())
        return l;
    l.id = r.required<QUuid>("id"_L1);
    l.name = r.required<QString>("name"_L1);
    // The length check follows the same rule: it runs only when nothing has failed yet.
    if (const auto problem = nameLengthProblem(l.name); problem && !r.failed())
        r.at("name"_L1).fail(*problem);
    l.icon = r.required<QString>("icon"_L1);
    l.hotkey = r.optional<QString>("hotkey"_L1);
    l.hotkeyModifiers = r.optional<quint64>("hotkeyModifiers"_L1);
    l.hotkeyKeyCode = r.optional<quint16>("hotkeyKeyCode"_L1);
    l.createdAt = r.required<Timestamp>("createdAt"_L1);
    l.updatedAt = r.required<Timestamp>("updatedAt"_L1);
    l.monitorConfig = readMonitorConfiguration(r.requiredObject("monitorConfig"_L1));
    const JsonReader windows = r.requiredArray("windows"_L1);
    // Growing one window at a time copies the large records again and again.
    l.windows.reserve(size_t(std::min<qsizetype>(windows.arraySize(), 1024)));
    windows.forEach("window", [&](const JsonReader& e) { l.windows.push_back(readWindow(e)); });
    if (const auto excluded = r.optionalArray("excludedAppBundleIds"_L1)) {
        QSet<QString> set;
        excluded->forEach("bundle id", [&](const JsonReader& e) {
            // Only elements that read as a string are inserted. Repeated ids collapse into one set
            // entry.
            if (auto id = e.read<QString>())
                set.insert(*id);
        });
        l.excludedAppBundleIds = std::move(set);
    }
    if (const auto excluded = r.optionalArray("excludedWindowIds"_L1)) {
        QSet<QUuid> set;
        excluded->forEach("window id", [&](const JsonReader& e) {
            if (auto id = e.read<QUuid>())
                set.insert(*id);
        });
        l.excludedWindowIds = std::move(set);
    }
    return l;
}

// ---- Writing ----

// The first number JSON cannot hold, described with where it sits.
std::optional<QString> unwritableNumber(const Layout& layout) {
    // Checks run in the order written, and the first problem found is returned. Windows are
    // checked from index 0, and a window's message names its index and the frame's four numbers.
    const auto key = [](const char* name) { return QStringLiteral("key \"%1\"").arg(name); };
    const auto nonFinite = [](const QString& where, double d) {
        return where + QStringLiteral(": %1 is not a finite number").arg(d);
    };
    if (!std::isfinite(layout.createdAt.secondsSinceReference))
        return nonFinite(key("createdAt"), layout.createdAt.secondsSinceReference);
    if (!std::isfinite(layout.updatedAt.secondsSinceReference))
        return nonFinite(key("updatedAt"), layout.updatedAt.secondsSinceReference);
    // Readers see integers through QJsonDocument, which holds them as qint64 at most: a larger
    // value could be written but never read back exactly.
    if (layout.hotkeyModifiers &&
        *layout.hotkeyModifiers > quint64(std::numeric_limits<qint64>::max()))
        return key("hotkeyModifiers") +
               QStringLiteral(": %1 is too large to write exactly").arg(*layout.hotkeyModifiers);
    // The other window fields are integers, strings and booleans, which JSON text can always hold;
    // only the frame holds doubles.
    for (size_t i = 0; i < layout.windows.size(); ++i) {
        const QRectF& f = layout.windows[i].frame;
        if (!isFiniteRect(f))
            return key("windows") + QStringLiteral(", window %1, ").arg(i) + key("frame") +
                   QStringLiteral(": [[%1, %2], [%3, %4]] holds a number that is not finite")
                       .arg(f.x())
                       .arg(f.y())
                       .arg(f.width())
                       .arg(f.height());
    }
    return std::nullopt;
}

// Fields in declaration order.
void writeMonitorConfiguration(JsonTextWriter& w, const MonitorConfiguration& c) {
    // Keys are written in the order readMonitorConfiguration reads them. The optional arrays
    // appear only when present, so absent and empty survive a round trip.
    w.beginObject();
    w.key("displayCount"_L1);
    w.integer(c.displayCount);
    w.key("displayIds"_L1);
    w.beginArray();
    for (quint32 id : c.displayIds)
        w.integer(id);
    w.endArray();
    w.key("description"_L1);
    w.string(c.description);
    if (c.displayResolutions) {
        w.key("displayResolutions"_L1);
        w.beginArray();
        for (const DisplayResolution& r : *c.displayResolutions) {
            w.beginObject();
            w.key("width"_L1);
            w.integer(r.width);
            w.key("height"_L1);
            w.integer(r.height);
            w.endObject();
        }
        w.endArray();
    }
    if (c.displayNames) {
        w.key("displayNames"_L1);
        w.beginArray();
        for (const QString& name : *c.displayNames)
            w.string(name);
        w.endArray();
    }
    w.endObject();
}

// The optional title, isOtherSpace and desktop keys are omitted when unset, which readWindow turns
// back into unset.
void writeWindow(JsonTextWriter& w, const WindowInfo& info) {
    w.beginObject();
    w.key("id"_L1);
    w.uuid(info.id);
    w.key("appBundleId"_L1);
    w.string(info.appBundleId);
    w.key("appName"_L1);
    w.string(info.appName);
    if (info.windowTitle) {
        w.key("windowTitle"_L1);
        w.string(*info.windowTitle);
    }
    w.key("frame"_L1);
    w.rect(info.frame);
    w.key("displayId"_L1);
    w.integer(info.displayId);
    w.key("windowIndex"_L1);
    w.integer(info.windowIndex);
    w.key("zIndex"_L1);
    w.integer(info.zIndex);
    w.key("isMinimized"_L1);
    w.boolean(info.isMinimized);
    if (info.isOtherSpace) {
        w.key("isOtherSpace"_L1);
        w.boolean(*info.isOtherSpace);
    }
    if (info.desktop) {
        w.key("desktop"_L1);
        w.integer(*info.desktop);
    }
    w.endObject();
}

void writeLayout(JsonTextWriter& w, const Layout& l) {
    w.beginObject();
    w.key("id"_L1);
    w.uuid(l.id);
    w.key("name"_L1);
    w.string(l.name);
    w.key("icon"_L1);
    w.string(l.icon);
    if (l.hotkey) {
        w.key("hotkey"_L1);
        w.string(*l.hotkey);
    }
    if (l.hotkeyModifiers) {
        w.key("hotkeyModifiers"_L1);
        w.integer(qint64(*l.hotkeyModifiers)); // range checked before writing
    }
    if (l.hotkeyKeyCode) {
        w.key("hotkeyKeyCode"_L1);
        w.integer(*l.hotkeyKeyCode);
    }
    w.key("createdAt"_L1);
    // Timestamps are written as shortest round-trip doubles, so fractional seconds read back
    // exactly.
    w.number(l.createdAt.secondsSinceReference);
    w.key("updatedAt"_L1);
    w.number(l.updatedAt.secondsSinceReference);
    w.key("monitorConfig"_L1);
    writeMonitorConfiguration(w, l.monitorConfig);
    w.key("windows"_L1);
    w.beginArray();
    for (const WindowInfo& info : l.windows)
        writeWindow(w, info);
    w.endArray();
    if (l.excludedAppBundleIds) {
        // Sorted so that equal sets give equal bytes.
        QStringList ids(l.excludedAppBundleIds->begin(), l.excludedAppBundleIds->end());
        ids.sort();
        w.key("excludedAppBundleIds"_L1);
        w.beginArray();
        for (const QString& id : ids)
            w.string(id);
        w.endArray();
    }
    if (l.excludedWindowIds) {
        // std::sort relies on QUuid's ordering, giving one fixed order for equal sets.
        std::vector<QUuid> ids(l.excludedWindowIds->begin(), l.excludedWindowIds->end());
        std::sort(ids.begin(), ids.end());
        w.key("excludedWindowIds"_L1);
        w.beginArray();
        for (const QUuid& id : ids)
            w.uuid(id);
        w.endArray();
    }
    w.endObject();
}

} // namespace

namespace {

// A document of exactly maxLayoutsDocumentBytes is accepted; one more byte is refused.
std::optional<QString> sizeProblem(QByteArrayView json) {
    if (json.size() <= maxLayoutsDocumentBytes)
        return std::nullopt;
    return QStringLiteral("document is too large: %1 bytes, at most %2 are read")
        .arg(json.size())
        .arg(maxLayoutsDocumentBytes);
}

} // namespace

// An oversized document still goes to the checked path, which only turns it into the size error.
LayoutsDecoding decodeLayouts(QByteArrayView json) {
    // Well-formed documents, nearly all of them, are read straight from the bytes; the rest
    // take the checked way, which explains what is wrong and where.
    if (!sizeProblem(json)) {
        // On success, ok is set and the error is empty. When the direct reader cannot read the
        // bytes, the checked path reads them again from the start.
        if (std::optional<std::vector<Layout>> direct = readLayoutsDirectly(json))
            return {true, std::move(*direct), {}};
    }
    return decodeLayoutsChecked(json);
}

LayoutsDecoding decodeLayoutsChecked(QByteArrayView json) {
    LayoutsDecoding result;
    JsonFailure failure;
    // The size is checked before parsing, so no tree is built for a refused document.
    if (const auto problem = sizeProblem(json)) {
        result.error = *problem;
        return result;
    }
    if (const auto top = parseJsonDocument(json, failure)) {
        // Failures from the top-level type and from every field read through `root` end up in
        // `failure`, which is inspected once below.
        if (!top->isArray()) {
            failure.set(QStringLiteral("top level is %1, expected an array of layouts")
                            .arg(jsonTypeName(*top)));
        } else {
            const JsonReader root(*top, failure);
            // Reserve from the element count only up to a bound: a hostile document of a
            // million numbers would make it ask for gigabytes before the first element fails.
            result.layouts.reserve(size_t(std::min<qsizetype>(root.arraySize(), 4096)));
            root.forEach("layout",
                         [&](const JsonReader& e) { result.layouts.push_back(readLayout(e)); });
        }
    }
    if (failure.failed()) {
        // Layouts read before the failing element are dropped along with the rest.
        result.layouts.clear();
        result.error = failure.description();
        return result;
    }
    result.ok = true;
    return result;
}

LayoutsEncoding encodeLayouts(const std::vector<Layout>& layouts) {
    LayoutsEncoding result;
    for (size_t i = 0; i < layouts.size(); ++i) {
        // Every layout is checked before anything is written. A failure therefore yields no bytes,
        // and the writer is never given a NaN or an infinity. The message starts with the layout
        // index, as in layout 2, key "createdAt": … is not a finite number.
        if (const auto problem = unwritableNumber(layouts[i])) {
            result.error = QStringLiteral("layout %1, %2").arg(i).arg(*problem);
            return result;
        }
    }
    // The buffer starts at 6000 bytes per layout, so 10 layouts allocate 60000 bytes at once. If
    // more is needed, room() doubles the buffer.
    JsonTextWriter writer(qsizetype(layouts.size()) * 6000);
    writer.beginArray();
    for (const Layout& layout : layouts)
        writeLayout(writer, layout);
    writer.endArray();
    // take() copies out only the bytes written, not the unused part of the buffer.
    result.bytes = writer.take();
    result.ok = true;
    return result;
}

} // namespace tavorin
