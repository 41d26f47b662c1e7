#include "platform/kwin/KWinDesktopModel.h"

#include <QJsonArray>

#include <algorithm>

namespace tavorin {

namespace {

QRectF rectOf(const QJsonObject& o) {
    return QRectF(o.value(QLatin1String("x")).toDouble(), o.value(QLatin1String("y")).toDouble(),
                  o.value(QLatin1String("width")).toDouble(),
                  o.value(QLatin1String("height")).toDouble());
}

} // namespace

std::optional<WindowId> KWinDesktopModel::apply(const QJsonObject& report) {
    const QString kind = report.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("snapshot")) {
        // Windows missing from a full list are gone.
        QHash<QString, bool> present;
        for (const QJsonValue& value : report.value(QLatin1String("windows")).toArray()) {
            present.insert(value.toObject().value(QLatin1String("id")).toString(), true);
            updateWindow(value.toObject());
        }
        for (auto it = windows_.begin(); it != windows_.end();) {
            if (!present.contains(it->second.internalId)) {
                ids_.remove(it->second.internalId);
                it = windows_.erase(it);
            } else {
                ++it;
            }
        }
        readScreens(report.value(QLatin1String("screens")));
        desktopCount_ = report.value(QLatin1String("desktops")).toInteger(1);
        currentDesktop_ = report.value(QLatin1String("current")).toInteger(1);
        snapshot_ = true;
        return std::nullopt;
    }
    if (kind == QLatin1String("window"))
        return updateWindow(report.value(QLatin1String("window")).toObject());
    if (kind == QLatin1String("removed") || kind == QLatin1String("gone")) {
        const auto id = idOf(report.value(QLatin1String("id")).toString());
        if (!id)
            return std::nullopt;
        windows_.erase(*id);
        ids_.remove(report.value(QLatin1String("id")).toString());
        return id;
    }
    if (kind == QLatin1String("desktops")) {
        desktopCount_ = report.value(QLatin1String("count")).toInteger(desktopCount_);
        currentDesktop_ = report.value(QLatin1String("current")).toInteger(currentDesktop_);
    } else if (kind == QLatin1String("screens")) {
        readScreens(report.value(QLatin1String("screens")));
    }
    return std::nullopt;
}

WindowId KWinDesktopModel::updateWindow(const QJsonObject& d) {
    const QString internalId = d.value(QLatin1String("id")).toString();
    WindowId id = ids_.value(internalId, 0);
    if (id == 0) {
        id = nextId_++;
        ids_.insert(internalId, id);
        KWinWindow fresh;
        fresh.id = id;
        fresh.internalId = internalId;
        fresh.seen = nextSeen_++;
        windows_.emplace(id, fresh);
    }
    KWinWindow& w = windows_.at(id);
    w.pid = static_cast<qint32>(d.value(QLatin1String("pid")).toInteger());
    w.resourceClass = d.value(QLatin1String("resourceClass")).toString();
    w.resourceName = d.value(QLatin1String("resourceName")).toString();
    w.desktopFileName = d.value(QLatin1String("desktopFileName")).toString();
    w.caption = d.value(QLatin1String("caption")).toString();
    w.frame = rectOf(d);
    w.minimized = d.value(QLatin1String("minimized")).toBool();
    w.desktop = d.value(QLatin1String("desktop")).toInteger();
    w.normal = d.value(QLatin1String("normal")).toBool();
    w.dialog = d.value(QLatin1String("dialog")).toBool();
    w.skipTaskbar = d.value(QLatin1String("skipTaskbar")).toBool();
    w.stacking = d.value(QLatin1String("stacking")).toInteger();
    w.opacity = d.value(QLatin1String("opacity")).toDouble(1.0);
    return id;
}

void KWinDesktopModel::readScreens(const QJsonValue& list) {
    screens_.clear();
    for (const QJsonValue& value : list.toArray())
        screens_.push_back(rectOf(value.toObject()));
}

const KWinWindow* KWinDesktopModel::window(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

std::optional<WindowId> KWinDesktopModel::idOf(const QString& internalId) const {
    const WindowId id = ids_.value(internalId, 0);
    return id == 0 ? std::nullopt : std::optional<WindowId>(id);
}

std::vector<const KWinWindow*> KWinDesktopModel::windows() const {
    std::vector<const KWinWindow*> list;
    for (const auto& [id, w] : windows_)
        list.push_back(&w);
    std::sort(list.begin(), list.end(),
              [](const KWinWindow* a, const KWinWindow* b) { return a->seen < b->seen; });
    return list;
}

} // namespace tavorin
