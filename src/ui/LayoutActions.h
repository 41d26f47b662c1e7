// What the layout cards and the new layout sheet do: apply with its progress and "Applied!"
// states, rename, duplicate, update with the current windows, remove, include or exclude an
// application, record or clear a hotkey, reorder by dragging, and capture a new layout.
// Layouts are named by their id text, as the list model hands it out.
#pragma once

#include "engine/LayoutEngine.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavorin {

class AppState;
class HotkeyManager;
class LayoutListModel;
struct Layout;

class LayoutActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Layout actions come from the running Tavorin.")
    Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged)
    Q_PROPERTY(QString captureError READ captureError NOTIFY captureErrorChanged)
    // The layout whose run is the last one and can be undone; empty when there is none.
    Q_PROPERTY(QString undoLayoutId READ undoLayoutId NOTIFY undoLayoutIdChanged)

public:
    static constexpr int appliedConfirmationMs = 1500;
    static constexpr int captureDelayMs = 100;

    // `hotkeys` may answer null where the session has no global hotkeys.
    LayoutActions(AppState& store, LayoutEngine& engine, LayoutListModel& list,
                  std::function<HotkeyManager*()> hotkeys, QObject* parent = nullptr);

    bool capturing() const { return capturing_; }
    QString captureError() const { return captureError_; }
    QString undoLayoutId() const;

    // Starts a run of the layout, or joins the one running; false when there is no such layout.
    // applyFinished follows when the run ends.
    Q_INVOKABLE bool apply(const QString& layoutId);
    // Puts the windows of the last run back, as the notification's Undo does.
    Q_INVOKABLE void undo();
    // A run asked for elsewhere (the command line): shown on the card and confirmed as the
    // card's own run is, and waited for; what it did.
    QCoro::Task<ApplySummary> applyAskedElsewhere(Layout layout);
    Q_INVOKABLE void rename(const QString& layoutId, const QString& name);
    Q_INVOKABLE void duplicate(const QString& layoutId);
    Q_INVOKABLE void remove(const QString& layoutId);
    // Replaces the windows with the current ones; drops every exclusion.
    Q_INVOKABLE void update(const QString& layoutId);
    Q_INVOKABLE void toggleExcluded(const QString& layoutId, const QString& bundleId);
    // One window of an application with several in the layout.
    Q_INVOKABLE void toggleExcludedWindow(const QString& layoutId, const QString& windowId);
    // `modifierFlags` in the device-independent encoding, `keyCode` a virtual key code. A
    // combination that cannot be taken is not stored and the layout keeps the one it had;
    // returns why, or empty when it was taken.
    Q_INVOKABLE QString recordHotkey(const QString& layoutId, qulonglong modifierFlags,
                                     int keyCode);
    Q_INVOKABLE void clearHotkey(const QString& layoutId);
    // Dragging one card over another: the dragged layout takes the other's place.
    Q_INVOKABLE void move(const QString& draggedId, const QString& targetId);
    // The keyboard's way to the same: the layout swaps places with its neighbour `offset`
    // places away (-1 above, 1 below); false when there is none there.
    Q_INVOKABLE bool moveBy(const QString& layoutId, int offset);

    // The new layout sheet: a fresh sheet, then its save button.
    Q_INVOKABLE void resetCapture();
    Q_INVOKABLE void saveNewLayout(const QString& name, const QString& icon);

Q_SIGNALS:
    void capturingChanged();
    void captureErrorChanged();
    // The new layout is in the store; the sheet closes.
    void newLayoutSaved();
    // A run started by apply began; applyFinished follows when it ends.
    void applyStarted(const QString& layoutId);
    // A run started by apply ended, whatever it achieved.
    void applyFinished(const QString& layoutId);
    void undoLayoutIdChanged();

private:
    // `summary`, when given, must outlive the run.
    QCoro::Task<> runApply(Layout layout, ApplySummary* summary);
    void captureNow(const QString& name, const QString& icon);
    void setCapturing(bool capturing);
    void setCaptureError(const QString& error);

    AppState& store_;
    LayoutEngine& engine_;
    LayoutListModel& list_;
    std::function<HotkeyManager*()> hotkeys_;
    bool capturing_ = false;
    QString captureError_;
    QUuid lastRunId_; // of the engine's last run, whoever asked for it
};

} // namespace tavorin
