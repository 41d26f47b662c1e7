/*
 * Wraps a QSystemTrayIcon with a two-entry context menu and turns clicks and menu choices into
 * signals, each carrying the rectangle the popup should open at. The icon is rasterised from the
 * bundled SVG at several panel sizes. show() must be called before anything appears, and it
 * reports whether a tray exists at all.
 */
#include "app/tray/TrayIcon.h"

#include <QCursor>
#include <QPainter>
#include <QSvgRenderer>

namespace tavorin {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    tray_.setIcon(icon());
    tray_.setToolTip(QStringLiteral("Tavorin"));
    menu_.addAction(tr("Open Tavorin"), this, [this] { Q_EMIT openRequested(anchor()); });
    menu_.addSeparator();
    menu_.addAction(tr("Quit"), this, &TrayIcon::quitRequested);
    tray_.setContextMenu(&menu_);
    // Trigger and DoubleClick both toggle. Any other reason, such as the context-menu request Qt
    // answers with menu_, emits nothing here.
    connect(&tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    Q_EMIT toggleRequested(anchor());
            });
}

bool TrayIcon::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    tray_.show();
    return true;
}

QRect TrayIcon::anchor() const {
    const QRect geometry = tray_.geometry();
    // A tray that cannot say where the icon is gives an invalid or empty rectangle. The pointer
    // stands in as a 1×1 rectangle: a pointer at (800, 10) gives QRect(800, 10, 1, 1).
    if (geometry.isValid() && !geometry.isEmpty())
        return geometry;
    return QRect(QCursor::pos(), QSize(1, 1));
}

QIcon TrayIcon::icon() {
    QIcon icon;
    QSvgRenderer renderer(QStringLiteral(":/icons/tavorin.svg"));
    // Each size is drawn from the vector source rather than scaled, so the panel picks a sharp
    // pixmap nearest its own size.
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        // A new QPixmap's contents are undefined, so it is cleared before the SVG is drawn over
        // it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tavorin
