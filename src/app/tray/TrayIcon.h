// The icon in the desktop's tray (StatusNotifierItem, or XEmbed where only that is offered):
// a click toggles the popup at the icon; its menu opens the popup or quits.
#pragma once

#include <QMenu>
#include <QObject>
#include <QRect>
#include <QSystemTrayIcon>

namespace tavorin {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    // Shows the icon; false when the desktop offers no tray (the application runs on).
    bool show();
    // Where the popup is anchored: the icon's rectangle, or the pointer where the tray does
    // not say where the icon is.
    QRect anchor() const;

    // The product symbol, drawn for the panel's common sizes.
    static QIcon icon();

Q_SIGNALS:
    void toggleRequested(const QRect& anchor);
    void openRequested(const QRect& anchor);
    void quitRequested();

private:
    QSystemTrayIcon tray_;
    QMenu menu_;
};

} // namespace tavorin
