#include "model/LayoutJson.h"

#include "model/JsonReader.h"
#include "model/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    w.displayId = r.required<quint32>("displayId"_L1);
    w.windowIndex = r.required<qint64>("windowIndex"_L1);
    w.zIndex = r.required<qint64>("zIndex"_L1);
    w.isMinimized = r.required<bool>("isMinimized"_L1);
    w.isOtherSpace = r.optional<bool>("isOtherSpace"_L1);
    return w;
}

Layout readLayout(const JsonReader& r) {
    Layout l;
    if (!r.expectObject())
        return l;
    l.id = r.required<QUuid>("id"_L1);
    l.name = r.required<QString>("name"_L1);
    l.icon = r.required<QString>("icon"_L1);
    l.hotkey = r.optional<QString>("hotkey"_L1);
    l.hotkeyModifiers = r.optional<quint64>("hotkeyModifiers"_L1);
    l.hotkeyKeyCode = r.optional<quint16>("hotkeyKeyCode"_L1);
    l.createdAt = r.required<Timestamp>("createdAt"_L1);
    l.updatedAt = r.required<Timestamp>("updatedAt"_L1);
    l.monitorConfig = readMonitorConfiguration(r.requiredObject("monitorConfig"_L1));
    const JsonReader windows = r.requiredArray("windows"_L1);
    windows.forEach("window", [&](const JsonReader& e) { l.windows.push_back(readWindow(e)); });
    if (const auto excluded = r.optionalArray("excludedAppBundleIds"_L1)) {
        QSet<QString> set;
        excluded->forEach("bundle id", [&](const JsonReader& e) {
            if (auto id = e.read<QString>())
                set.insert(*id);
        });
        l.excludedAppBundleIds = std::move(set);
    }
    return l;
}

// ---- Writing ----

// The first number JSON cannot hold, described with where it sits.
std::optional<QString> unwritableNumber(const Layout& layout) {
    const auto key = [](const char* name) { return QStringLiteral("key \"%1\"").arg(name); };
    const auto nonFinite = [](const QString& where, double d) {
        return where + QStringLiteral(": %1 is not a finite number").arg(d);
    };
    if (!std::isfinite(layout.createdAt.secondsSinceReference))
        return nonFinite(key("createdAt"), layout.createdAt.secondsSinceReference);
    if (!std::isfinite(layout.updatedAt.secondsSinceReference))
        return nonFinite(key("updatedAt"), layout.updatedAt.secondsSinceReference);
    // QJsonValue holds integers as qint64; anything larger would be written rounded.
    if (layout.hotkeyModifiers &&
        *layout.hotkeyModifiers > quint64(std::numeric_limits<qint64>::max()))
        return key("hotkeyModifiers") +
               QStringLiteral(": %1 is too large to write exactly").arg(*layout.hotkeyModifiers);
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

QJsonObject monitorConfigurationJson(const MonitorConfiguration& c) {
    QJsonObject o;
    o.insert("displayCount"_L1, c.displayCount);
    QJsonArray ids;
    for (quint32 id : c.displayIds)
        ids.append(qint64(id));
    o.insert("displayIds"_L1, ids);
    o.insert("description"_L1, c.description);
    if (c.displayResolutions) {
        QJsonArray list;
        for (const DisplayResolution& r : *c.displayResolutions)
            list.append(QJsonObject{{"width"_L1, r.width}, {"height"_L1, r.height}});
        o.insert("displayResolutions"_L1, list);
    }
    if (c.displayNames)
        o.insert("displayNames"_L1, QJsonArray::fromStringList(*c.displayNames));
    return o;
}

QJsonObject windowJson(const WindowInfo& w) {
    QJsonObject o;
    o.insert("id"_L1, uuidJson(w.id));
    o.insert("appBundleId"_L1, w.appBundleId);
    o.insert("appName"_L1, w.appName);
    if (w.windowTitle)
        o.insert("windowTitle"_L1, *w.windowTitle);
    o.insert("frame"_L1, rectJson(w.frame));
    o.insert("displayId"_L1, qint64(w.displayId));
    o.insert("windowIndex"_L1, w.windowIndex);
    o.insert("zIndex"_L1, w.zIndex);
    o.insert("isMinimized"_L1, w.isMinimized);
    if (w.isOtherSpace)
        o.insert("isOtherSpace"_L1, *w.isOtherSpace);
    return o;
}

QJsonObject layoutJson(const Layout& l) {
    QJsonObject o;
    o.insert("id"_L1, uuidJson(l.id));
    o.insert("name"_L1, l.name);
    o.insert("icon"_L1, l.icon);
    if (l.hotkey)
        o.insert("hotkey"_L1, *l.hotkey);
    if (l.hotkeyModifiers)
        o.insert("hotkeyModifiers"_L1, qint64(*l.hotkeyModifiers));
    if (l.hotkeyKeyCode)
        o.insert("hotkeyKeyCode"_L1, qint64(*l.hotkeyKeyCode));
    o.insert("createdAt"_L1, l.createdAt.secondsSinceReference);
    o.insert("updatedAt"_L1, l.updatedAt.secondsSinceReference);
    o.insert("monitorConfig"_L1, monitorConfigurationJson(l.monitorConfig));
    QJsonArray windows;
    for (const WindowInfo& w : l.windows)
        windows.append(windowJson(w));
    o.insert("windows"_L1, windows);
    if (l.excludedAppBundleIds) {
        // Sorted so that equal sets give equal bytes.
        QStringList ids(l.excludedAppBundleIds->begin(), l.excludedAppBundleIds->end());
        ids.sort();
        o.insert("excludedAppBundleIds"_L1, QJsonArray::fromStringList(ids));
    }
    return o;
}

} // namespace

LayoutsDecoding decodeLayouts(QByteArrayView json) {
    LayoutsDecoding result;
    JsonFailure failure;
    if (json.size() > maxLayoutsDocumentBytes) {
        result.error = QStringLiteral("document is too large: %1 bytes, at most %2 are read")
                           .arg(json.size())
                           .arg(maxLayoutsDocumentBytes);
        return result;
    }
    if (const auto top = parseJsonDocument(json, failure)) {
        if (!top->isArray()) {
            failure.set(QStringLiteral("top level is %1, expected an array of layouts")
                            .arg(jsonTypeName(*top)));
        } else {
            const JsonReader root(*top, failure);
            result.layouts.reserve(size_t(top->toArray().size()));
            root.forEach("layout",
                         [&](const JsonReader& e) { result.layouts.push_back(readLayout(e)); });
        }
    }
    if (failure.failed()) {
        result.layouts.clear();
        result.error = failure.description();
        return result;
    }
    result.ok = true;
    return result;
}

LayoutsEncoding encodeLayouts(const std::vector<Layout>& layouts) {
    LayoutsEncoding result;
    QJsonArray array;
    for (size_t i = 0; i < layouts.size(); ++i) {
        if (const auto problem = unwritableNumber(layouts[i])) {
            result.error = QStringLiteral("layout %1, %2").arg(i).arg(*problem);
            return result;
        }
        array.append(layoutJson(layouts[i]));
    }
    result.bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    result.ok = true;
    return result;
}

} // namespace tavorin
