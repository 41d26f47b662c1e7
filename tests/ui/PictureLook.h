// What the reference pictures are drawn with: software scene graph, DejaVu Sans and a pinned
// light (or dark) palette, so they do not depend on the machine or the developer's desktop.
#pragma once

#include "ScreenshotCompare.h"
#include "UiFixture.h"

#include "ui/PopupWindow.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

namespace tavorin::test {

inline QPalette lightPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Button, QColor(0xe4, 0xe4, 0xe4));
    palette.setColor(QPalette::ButtonText, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Highlight, QColor(0x99, 0x8c, 0xe6));
    return palette;
}

inline QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x22));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x40));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Highlight, QColor(0x99, 0x8c, 0xe6));
    return palette;
}

// The popup of a fixture, shown and drawn once, so its lists have made their rows.
struct ShownPopup {
    PopupWindow window;
    explicit ShownPopup(UiFixture& ui) : window(*ui.models) {
        QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
        window.setPosition(0, 0);
        window.show();
        drawn.wait(5000);
    }
};

// Call once before the first window is made; false when the font is missing.
inline bool pinPictureLook() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) {
        qWarning("the pictures are made with DejaVu Sans (fonts-dejavu-core)");
        return false;
    }
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // A text cursor that blinks would be in some pictures and not in others.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    QGuiApplication::setPalette(lightPalette());
    return true;
}

// Draws what is pending, then compares the window with its reference picture.
inline ScreenshotResult compareWindowWithReference(QQuickWindow& window, const QString& name) {
    QCoreApplication::processEvents();
    return compareWithReference(window.grabWindow(), name);
}

// Fails the running test when the window does not match its reference picture.
inline void compareGrab(QQuickWindow& window, const QString& name) {
    const ScreenshotResult result = compareWindowWithReference(window, name);
    QVERIFY2(result.matches, qPrintable(result.detail));
}

} // namespace tavorin::test
