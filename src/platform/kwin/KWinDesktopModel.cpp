/*
 * Folds the script's JSON reports into the model by their "kind". A snapshot replaces the windows,
 * screens and desktop numbers wholesale and marks the model as having one. "window", "removed" and
 * "gone" change one window and return its id. "desktops" and "screens" update only those parts.
 */
#include "platform/kwin/KWinDesktopModel.h"

#include <QJsonArray>

namespace tavorin {

std::optional<WindowId> KWinDesktopModel::apply(const QJsonObject& report) {
    const QString kind = report.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("snapshot")) {
        // Windows missing from a full list are gone.
        QHash<QString, bool> present;
        for (const QJsonValue& value : report.value(QLatin1String("windows")).toArray()) {
            present.insert(value.toObject().value(QLatin1String("id")).toString(), true);
            updateWindow(value.toObject());
        }
        windows_.keepOnly(present);
        readScreens(report.value(QLatin1String("screens")));
        // Missing counts in a snapshot fall back to 1, the members' initial values.
        desktopCount_ = report.value(QLatin1String("desktops")).toInteger(1);
        currentDesktop_ = report.value(QLatin1String("current")).toInteger(1);
        snapshot_ = true;
        return std::nullopt;
    }
    if (kind == QLatin1String("window"))
        return updateWindow(report.value(QLatin1String("window")).toObject());
    if (kind == QLatin1String("removed") || kind == QLatin1String("gone"))
        return windows_.remove(report.value(QLatin1String("id")).toString());
    if (kind == QLatin1String("desktops")) {
        // A partial desktops report keeps any field it leaves out at its current value.
        desktopCount_ = report.value(QLatin1String("count")).toInteger(desktopCount_);
        currentDesktop_ = report.value(QLatin1String("current")).toInteger(currentDesktop_);
    } else if (kind == QLatin1String("screens")) {
        readScreens(report.value(QLatin1String("screens")));
    }
    return std::nullopt;
}

WindowId KWinDesktopModel::updateWindow(const QJsonObject& d) {
    // Every field is overwritten from this description, so a field the report omits becomes its
    // default (0, empty, false, opacity 1.0) rather than keeping its old value.
    KWinWindow& w = windows_.obtain(d.value(QLatin1String("id")).toString());
    w.pid = static_cast<qint32>(d.value(QLatin1String("pid")).toInteger());
    w.resourceClass = d.value(QLatin1String("resourceClass")).toString();
    w.resourceName = d.value(QLatin1String("resourceName")).toString();
    w.desktopFileName = d.value(QLatin1String("desktopFileName")).toString();
    w.caption = d.value(QLatin1String("caption")).toString();
    w.frame = reportedRect(d);
    w.minimized = d.value(QLatin1String("minimized")).toBool();
    w.desktop = d.value(QLatin1String("desktop")).toInteger();
    w.normal = d.value(QLatin1String("normal")).toBool();
    w.dialog = d.value(QLatin1String("dialog")).toBool();
    w.skipTaskbar = d.value(QLatin1String("skipTaskbar")).toBool();
    w.stacking = d.value(QLatin1String("stacking")).toInteger();
    w.opacity = d.value(QLatin1String("opacity")).toDouble(1.0);
    return w.id;
}

void KWinDesktopModel::readScreens(const QJsonValue& list) {
    // The list is replaced whole; a missing or non-array value leaves no screens, and origin()
    // then falls back to (0,0).
    screens_.clear();
    for (const QJsonValue& value : list.toArray())
        screens_.push_back(reportedRect(value.toObject()));
}

} // namespace tavorin
