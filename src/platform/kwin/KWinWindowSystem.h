// The window engine's view of KWin on Wayland: reads answer from the model the resident script
// keeps current; writes travel to the script as commands.
#pragma once

#include "platform/WindowSystem.h"
#include "platform/kwin/KWinBridge.h"
#include "platform/kwin/KWinDesktopModel.h"
#include "platform/xdg/ModelApplications.h"

#include <QObject>

#include <functional>
#include <map>

namespace tavorin {

class KWinWindowSystem : public QObject, public WindowSystem {
    Q_OBJECT

public:
    KWinWindowSystem(KWinBridge& bridge, DesktopEntryIndex& entries, QObject* parent = nullptr);

    const KWinDesktopModel& model() const { return model_; }
    // KWin went away: its windows are gone, and a new KWin's windows get new ids.
    void forget();

    std::optional<std::vector<ListedWindow>> windowList() override;
    std::vector<RunningApplication> applications() override;
    std::optional<RunningApplication> application(qint32 pid) override;
    WindowRead<std::vector<WindowId>> applicationWindows(qint32 pid) override;
    WindowRead<QString> windowTitle(WindowId window) override;
    WindowRead<QPointF> windowPosition(WindowId window) override;
    WindowRead<QSizeF> windowSize(WindowId window) override;
    WindowRead<bool> windowMinimized(WindowId window) override;
    QCoro::Task<> setWindowFrame(WindowId window, QRectF frame) override;
    QCoro::Task<> setWindowFrames(std::vector<WindowFrame> frames) override;
    void setWindowMinimized(WindowId window, bool minimized) override;
    void raiseWindow(WindowId window) override;
    void activateApplication(qint32 pid) override;
    void unhideApplication(qint32 pid) override;
    WindowRead<qint64> windowDesktop(WindowId window) override;
    std::optional<qint64> desktopCount() override;
    std::optional<qint64> currentDesktop() override;
    void setWindowDesktop(WindowId window, qint64 desktop) override;
    QCoro::Task<std::vector<DesktopLanding>>
    setWindowDesktops(std::vector<std::pair<WindowId, qint64>> moves) override;
    // KWin 6 applies a frame to a window on a hidden desktop only once that desktop is shown.
    bool framesWaitForShownDesktop() override { return true; }
    WindowChanges* windowChanges() override { return &changes_; }

Q_SIGNALS:
    void windowChanged(WindowId window);
    void snapshotArrived();
    void screensChanged();

private:
    void onReport(const QJsonObject& report);
    void command(const QString& op, WindowId window, QJsonObject arguments = {});
    // Completes once `settled` holds or KWin has had its time to answer; says which.
    QCoro::Task<bool> waitUntil(std::function<bool()> settled);
    // The frame in Tavorin's top-left space.
    QRectF frameOf(const KWinWindow& window) const;

    KWinBridge& bridge_;
    KWinDesktopModel model_;
    ModelApplications<KWinDesktopModel, KWinWindow> applications_;
    WindowChanges changes_;
};

} // namespace tavorin
