/*
 * Folds the extension's JSON into the model: applyState refreshes every listed window through
 * applyWindow, drops the ones it did not list, and replaces the monitors and workspace figures
 * wholesale, while applyWindow alone updates one window in place. Missing fields read as empty
 * text, 0 or false.
 */
#include "platform/gnome/GnomeDesktopModel.h"

#include <QJsonArray>

namespace tavorin {

namespace {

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
    // Every window absent from this document is dropped here.
    windows_.keepOnly(present);
    monitors_.clear();
    for (const QJsonValue& value : state.value(QLatin1String("monitors")).toArray()) {
        const QJsonObject o = value.toObject();
        monitors_.push_back(GnomeMonitor{reportedRect(o), text(o, "connector"),
                                         o.value(QLatin1String("primary")).toBool(),
                                         o.value(QLatin1String("builtIn")).toBool()});
    }
    // A document without these keys gives one workspace, the first one current.
    workspaceCount_ = state.value(QLatin1String("workspaces")).toInteger(1);
    currentWorkspace_ = state.value(QLatin1String("currentWorkspace")).toInteger(0);
    dynamicWorkspaces_ = state.value(QLatin1String("dynamicWorkspaces")).toBool();
    hasState_ = true;
}

WindowId GnomeDesktopModel::applyWindow(const QJsonObject& d) {
    GnomeWindow& w = windows_.obtain(text(d, "id"));
    w.pid = static_cast<qint32>(d.value(QLatin1String("pid")).toInteger());
    w.appId = text(d, "appId");
    w.appName = text(d, "appName");
    w.gtkAppId = text(d, "gtkAppId");
    w.sandboxedAppId = text(d, "sandboxedAppId");
    w.wmClass = text(d, "wmClass");
    w.wmInstance = text(d, "wmInstance");
    w.title = text(d, "title");
    w.x11 = d.value(QLatin1String("x11")).toBool();
    w.frame = reportedRect(d);
    w.minimized = d.value(QLatin1String("minimized")).toBool();
    w.workspace = d.value(QLatin1String("workspace")).toInteger();
    const QString type = text(d, "type");
    // Any other type, or none, leaves both false, overriding the struct's default of normal.
    w.normal = type == QLatin1String("normal");
    w.dialog = type == QLatin1String("dialog");
    w.skipTaskbar = d.value(QLatin1String("skipTaskbar")).toBool();
    w.stacking = d.value(QLatin1String("stacking")).toInteger();
    return w.id;
}

void GnomeDesktopModel::expectMinimized(WindowId id, bool minimized) {
    // An unknown id is ignored; the value holds until the next applyState or applyWindow rewrites
    // it.
    if (GnomeWindow* w = windows_.find(id))
        w->minimized = minimized;
}

QPointF GnomeDesktopModel::origin() const {
    for (const GnomeMonitor& monitor : monitors_)
        if (monitor.primary)
            return monitor.frame.topLeft();
    // Without a primary, the first monitor's corner; with no monitors, (0,0). Example: a primary
    // at (1920,0) beside one at (0,0) gives (1920,0).
    return monitors_.empty() ? QPointF() : monitors_.front().frame.topLeft();
}

} // namespace tavorin
