// The rest of the menu: the permission state behind the status dot and the banners, the
// schedules switch behind the footer's colour, export and import through the desktop's file
// dialogs with their outcome shown in the popup's message sheet, the settings link and
// quitting.
#pragma once

#include "platform/DesktopAccess.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavorin {

class PermissionsManager;

// What export and import did, with the text the user sees.
struct FileTransfer {
    bool ok = false;
    QString message;
    qsizetype count = 0; // layouts written or added
};

// The desktop's dialogs, replaced in tests. An empty path means the user cancelled.
struct MenuDialogs {
    std::function<QString(const QString& suggestedName)> chooseExportFile;
    std::function<QString()> chooseImportFile;
    std::function<void(const QString& title, const QString& message)> alert;
};

// The stores' side of export and import.
struct MenuTransfers {
    std::function<FileTransfer(const QString& path)> exportTo;
    std::function<FileTransfer(const QString& path)> importFrom;
};

class MenuState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The menu's state comes from the running Tavorin.")
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityChanged)
    Q_PROPERTY(bool schedulesEnabled READ schedulesEnabled NOTIFY schedulesEnabledChanged)
    // The desktop in use: its name, what Tavorin can do there, the header's word (0 ready,
    // 1 limited, 2 not available) and the help that fits, with its button's label (empty:
    // none).
    Q_PROPERTY(QString desktopName READ desktopName NOTIFY accessibilityChanged)
    Q_PROPERTY(bool windowsReachable READ windowsReachable NOTIFY accessibilityChanged)
    Q_PROPERTY(QString windowsReason READ windowsReason NOTIFY accessibilityChanged)
    Q_PROPERTY(bool hotkeysBindable READ hotkeysBindable NOTIFY accessibilityChanged)
    Q_PROPERTY(QString hotkeysReason READ hotkeysReason NOTIFY accessibilityChanged)
    Q_PROPERTY(int readiness READ readiness NOTIFY accessibilityChanged)
    Q_PROPERTY(QString readinessWord READ readinessWord NOTIFY accessibilityChanged)
    Q_PROPERTY(QString accessHelp READ accessHelp NOTIFY accessibilityChanged)
    Q_PROPERTY(QString accessActionLabel READ accessActionLabel NOTIFY accessibilityChanged)
    Q_PROPERTY(QString setupState READ setupState NOTIFY accessibilityChanged)
    // Shown in the popup during the run that tells it (it is told once).
    Q_PROPERTY(QString setupNotice READ setupNotice CONSTANT)
    // The outcome of the last export or import, shown in the popup until dismissed; no title
    // when there is none to show.
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY messageChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageChanged)

public:
    static inline const QString exportFileName = QStringLiteral("Tavorin-Layouts.json");

    MenuState(PermissionsManager& permissions, MenuTransfers transfers, MenuDialogs dialogs,
              QObject* parent = nullptr);

    bool accessibilityGranted() const;
    QString desktopName() const { return access_.desktop; }
    bool windowsReachable() const { return access_.windowsReachable; }
    QString windowsReason() const { return access_.windowsReason; }
    bool hotkeysBindable() const { return access_.hotkeysBindable; }
    QString hotkeysReason() const { return access_.hotkeysReason; }
    int readiness() const { return static_cast<int>(readinessOf(access_)); }
    QString readinessWord() const { return tavorin::readinessWord(readinessOf(access_)); }
    QString accessHelp() const { return access_.help; }
    QString accessActionLabel() const { return access_.actionLabel; }
    QString setupState() const { return access_.setup; }
    QString setupNotice() const;
    bool schedulesEnabled() const { return schedulesEnabled_; }
    void setSchedulesEnabled(bool enabled);
    QString messageTitle() const { return messageTitle_; }
    QString messageText() const { return messageText_; }

    Q_INVOKABLE void openAccessibilitySettings();
    Q_INVOKABLE void exportLayouts();
    Q_INVOKABLE void importLayouts();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void dismissMessage();

Q_SIGNALS:
    void accessibilityChanged();
    void schedulesEnabledChanged();
    void quitRequested();
    void messageChanged();

private:
    void showOutcome(const QString& title, const FileTransfer& outcome, const QString& detail);
    void setMessage(const QString& title, const QString& text);

    PermissionsManager& permissions_;
    DesktopAccess access_; // read again when the permission state changes
    MenuTransfers transfers_;
    MenuDialogs dialogs_;
    bool schedulesEnabled_ = false;
    QString messageTitle_;
    QString messageText_;
};

} // namespace tavorin
