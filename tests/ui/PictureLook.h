// What the reference pictures are drawn with: software scene graph, DejaVu Sans and a pinned
// light (or dark) palette, so they do not depend on the machine or the developer's desktop.
#pragma once

#include "ControlShades.h"
#include "ScreenshotCompare.h"
#include "UiFixture.h"

#include "ui/AppPalette.h"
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

// The same, in the light palette and then in the dark one ("<name>-dark"), where no control
// may be drawn light.
inline void compareGrabLightAndDark(QQuickWindow& window, const QString& name) {
    compareGrab(window, name);
    QGuiApplication::setPalette(darkPalette());
    QCoreApplication::processEvents();
    const QImage grab = window.grabWindow();
    const ScreenshotResult dark = compareWithReference(grab, name + QStringLiteral("-dark"));
    const QStringList light = lightControls(window, grab);
    QGuiApplication::setPalette(lightPalette());
    QVERIFY2(dark.matches, qPrintable(dark.detail));
    QVERIFY2(light.isEmpty(), qPrintable(light.join(u'\n')));
}

} // namespace tavorin::test
