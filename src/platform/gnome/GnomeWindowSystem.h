// The window engine's view of GNOME Shell: reads answer from the model the extension's
// documents keep current; writes are calls to the extension, whose answers say where the
// window really is.
#pragma once

#include "platform/WindowSystem.h"
#include "platform/gnome/GnomeDesktopModel.h"
#include "platform/gnome/GnomeShellBridge.h"
#include "platform/xdg/ModelApplications.h"

#include <QObject>

#include <map>

namespace tavorin {

class GnomeWindowSystem : public QObject, public WindowSystem {
    Q_OBJECT

public:
    // Mutter keeps at most this many workspaces; under dynamic workspaces any of them can be
    // made on demand.
    static constexpr qint64 maximumWorkspaces = 36;

    GnomeWindowSystem(GnomeShellBridge& bridge, DesktopEntryIndex& entries,
                      QObject* parent = nullptr);

    const GnomeDesktopModel& model() const { return model_; }
    void applyState(const QJsonObject& state);
    // The shell went away: its windows are gone, and a new shell's windows get new ids.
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
    void setWindowMinimized(WindowId window, bool minimized) override;
    void raiseWindow(WindowId window) override;
    void activateApplication(qint32 pid) override;
    void unhideApplication(qint32 pid) override;
    WindowRead<qint64> windowDesktop(WindowId window) override;
    std::optional<qint64> desktopCount() override;
    void setWindowDesktop(WindowId window, qint64 desktop) override;
    // One call: the shell makes the workspaces needed and fills them in ascending order before
    // it next removes empty ones, and answers once it has.
    QCoro::Task<std::vector<DesktopLanding>>
    setWindowDesktops(std::vector<std::pair<WindowId, qint64>> moves) override;
    WindowChanges* windowChanges() override { return &changes_; }

Q_SIGNALS:
    void windowChanged(WindowId window);

private:
    // Sends a command about one window and takes its answer into the model.
    QCoro::Task<> windowCommand(QString method, WindowId window, QVariantList arguments);
    void takeAnswer(const QJsonObject& description);
    QRectF frameOf(const GnomeWindow& window) const;

    GnomeShellBridge& bridge_;
    GnomeDesktopModel model_;
    ModelApplications<GnomeDesktopModel, GnomeWindow> applications_;
    WindowChanges changes_;
};

// A window's identity hints from what the shell says of it: its own application tracking
// (matched against the desktop entries) first, then the toolkit's id and WM_CLASS.
WindowIdentityHints gnomeIdentityHints(const GnomeWindow& window);

} // namespace tavorin
