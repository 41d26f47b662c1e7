#include "platform/gnome/GnomeDesktopModel.h"

#include <QJsonArray>

#include <algorithm>

namespace tavorin {

namespace {

QRectF rectOf(const QJsonObject& o) {
    return QRectF(o.value(QLatin1String("x")).toDouble(), o.value(QLatin1String("y")).toDouble(),
                  o.value(QLatin1String("width")).toDouble(),
                  o.value(QLatin1String("height")).toDouble());
}

QString text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

} // namespace

void GnomeDesktopModel::applyState(const QJsonObject& state) {
    QHash<QString, bool> present;
    for (const QJsonValue& value : state.value(QLatin1String("windows")).toArray()) {
        const QJsonObject description = value.toObject();
        present.insert(text(description, "id"), true);
        applyWindow(description);
    }
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (!present.contains(it->second.shellId)) {
            ids_.remove(it->second.shellId);
            it = windows_.erase(it);
        } else {
            ++it;
        }
    }
    monitors_.clear();
    for (const QJsonValue& value : state.value(QLatin1String("monitors")).toArray()) {
        const QJsonObject o = value.toObject();
        monitors_.push_back(GnomeMonitor{rectOf(o), text(o, "connector"),
                                         o.value(QLatin1String("primary")).toBool(),
                                         o.value(QLatin1String("builtIn")).toBool()});
    }
    workspaceCount_ = state.value(QLatin1String("workspaces")).toInteger(1);
    currentWorkspace_ = state.value(QLatin1String("currentWorkspace")).toInteger(0);
    dynamicWorkspaces_ = state.value(QLatin1String("dynamicWorkspaces")).toBool();
    hasState_ = true;
}

WindowId GnomeDesktopModel::applyWindow(const QJsonObject& d) {
    const QString shellId = text(d, "id");
    WindowId id = ids_.value(shellId, 0);
    if (id == 0) {
        id = nextId_++;
        ids_.insert(shellId, id);
        GnomeWindow fresh;
        fresh.id = id;
        fresh.shellId = shellId;
        fresh.seen = nextSeen_++;
        windows_.emplace(id, fresh);
    }
    GnomeWindow& w = windows_.at(id);
    w.pid = static_cast<qint32>(d.value(QLatin1String("pid")).toInteger());
    w.appId = text(d, "appId");
    w.appName = text(d, "appName");
    w.gtkAppId = text(d, "gtkAppId");
    w.sandboxedAppId = text(d, "sandboxedAppId");
    w.wmClass = text(d, "wmClass");
    w.wmInstance = text(d, "wmInstance");
    w.title = text(d, "title");
    w.x11 = d.value(QLatin1String("x11")).toBool();
    w.frame = rectOf(d);
    w.minimized = d.value(QLatin1String("minimized")).toBool();
    w.workspace = d.value(QLatin1String("workspace")).toInteger();
    const QString type = text(d, "type");
    w.normal = type == QLatin1String("normal");
    w.dialog = type == QLatin1String("dialog");
    w.skipTaskbar = d.value(QLatin1String("skipTaskbar")).toBool();
    w.stacking = d.value(QLatin1String("stacking")).toInteger();
    return id;
}

void GnomeDesktopModel::expectMinimized(WindowId id, bool minimized) {
    if (auto it = windows_.find(id); it != windows_.end())
        it->second.minimized = minimized;
}

const GnomeWindow* GnomeDesktopModel::window(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

std::vector<const GnomeWindow*> GnomeDesktopModel::windows() const {
    std::vector<const GnomeWindow*> list;
    for (const auto& [id, w] : windows_)
        list.push_back(&w);
    std::sort(list.begin(), list.end(),
              [](const GnomeWindow* a, const GnomeWindow* b) { return a->seen < b->seen; });
    return list;
}

QPointF GnomeDesktopModel::origin() const {
    for (const GnomeMonitor& monitor : monitors_)
        if (monitor.primary)
            return monitor.frame.topLeft();
    return monitors_.empty() ? QPointF() : monitors_.front().frame.topLeft();
}

} // namespace tavorin
