// What Tavorin knows of KWin's desktop, kept current from the resident script's reports:
// every window, the virtual desktops and the screens, in KWin's own coordinates.
#pragma once

#include "platform/ReportedWindows.h"
#include "platform/WindowSystem.h"

#include <QJsonObject>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tavorin {

struct KWinWindow {
    WindowId id = 0;
    QString internalId;
    qint32 pid = 0;
    QString resourceClass;
    QString resourceName;
    QString desktopFileName;
    QString caption;
    QRectF frame; // KWin's global coordinates
    bool minimized = false;
    qint64 desktop = 0; // KWin's number, from 1; -1 on every desktop
    bool normal = true;
    bool dialog = false;
    bool skipTaskbar = false;
    qint64 stacking = 0; // higher is further in front
    double opacity = 1.0;
    quint64 seen = 0; // order of first report: oldest first
};

class KWinDesktopModel {
public:
    // Applies one report; returns the window it changed, if it changed one.
    std::optional<WindowId> apply(const QJsonObject& report);

    bool hasSnapshot() const { return snapshot_; }
    const KWinWindow* window(WindowId id) const { return windows_.window(id); }
    std::optional<WindowId> idOf(const QString& internalId) const {
        return windows_.idOf(internalId);
    }
    // Oldest first.
    std::vector<const KWinWindow*> windows() const { return windows_.windows(); }
    const std::vector<QRectF>& screens() const { return screens_; }
    qint64 desktopCount() const { return desktopCount_; }
    qint64 currentDesktop() const { return currentDesktop_; }
    // The origin of Tavorin's top-left space: KWin's first screen (KWin on Wayland has no
    // primary screen; its first output is the one the output order puts first).
    QPointF origin() const { return screens_.empty() ? QPointF() : screens_.front().topLeft(); }

private:
    WindowId updateWindow(const QJsonObject& description);
    void readScreens(const QJsonValue& list);

    ReportedWindows<KWinWindow, &KWinWindow::internalId> windows_;
    std::vector<QRectF> screens_;
    qint64 desktopCount_ = 1;
    qint64 currentDesktop_ = 1;
    bool snapshot_ = false;
};

} // namespace tavorin
