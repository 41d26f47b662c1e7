// The window engine: captures the live windows into a layout and puts a layout's windows
// back. Capture, matching and application live in their own source files.
#pragma once

#include "model/Layout.h"
#include "platform/Platform.h"
#include "platform/WindowSystem.h"

#include <QCoroTask>
#include <QObject>

#include <map>
#include <optional>

namespace tavorin {

class AppState;
class Clock;

class LayoutEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isApplyingLayout READ isApplyingLayout NOTIFY isApplyingLayoutChanged)
    Q_PROPERTY(QString applyingLayoutName READ applyingLayoutNameText NOTIFY applyingLayoutNameChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    static constexpr double positionTolerance = 5.0;

    // `store` may be null where no layout store exists (the end of a run then records nothing).
    LayoutEngine(Platform platform, AppState* store, const Clock& clock,
                 QObject* parent = nullptr);

    // Capture (LayoutCapture.cpp).
    std::optional<Layout> captureCurrentLayout(const QString& name, const QString& icon);
    quint32 displayIdForFrame(const QRectF& frame);
    QRectF readWindowFrame(WindowId window);
    MonitorConfiguration currentMonitorConfiguration();

    // Matching (WindowMatching.cpp): saved window id -> live window.
    std::map<QUuid, WindowId> matchWindows(const std::vector<WindowInfo>& saved,
                                           const std::vector<WindowId>& live);

    // Application (LayoutApplication.cpp).
    QCoro::Task<> applyLayout(Layout layout, bool launchApps);
    QCoro::Task<> positionWindow(WindowInfo saved, WindowId window);
    QCoro::Task<> launchApp(QString bundleId);
    QCoro::Task<bool> waitForAppWindow(QString bundleId, QString appName, double timeoutSeconds);

    bool isApplyingLayout() const { return isApplyingLayout_; }
    const std::optional<QString>& applyingLayoutName() const { return applyingLayoutName_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    QString applyingLayoutNameText() const { return applyingLayoutName_.value_or(QString()); }
    QString lastErrorText() const { return lastError_.value_or(QString()); }

Q_SIGNALS:
    void isApplyingLayoutChanged();
    void applyingLayoutNameChanged();
    void lastErrorChanged();

private:
    void setApplyingLayout(bool applying);
    void setApplyingLayoutName(std::optional<QString> name);
    void setLastError(std::optional<QString> error);

    Platform platform_;
    AppState* store_;
    const Clock& clock_;
    bool isApplyingLayout_ = false;
    std::optional<QString> applyingLayoutName_;
    std::optional<QString> lastError_;
};

} // namespace tavorin
