#include "ui/PopupWindow.h"

#include "ui/EscapeLayer.h"
#include "ui/PopupPlacement.h"
#include "ui/SymbolImageProvider.h"
#include "ui/UiModels.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

namespace tavorin {

namespace {

// Long enough to cover the gap between losing activation to a click on the tray icon and the
// icon reporting that click.
constexpr qint64 reopenGuardMs = 300;

} // namespace

void installSymbolImages(QQmlEngine& engine) {
    if (!engine.imageProvider(QStringLiteral("symbol")))
        engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

PopupWindow::PopupWindow(UiModels& models, QWindow* parent) : QQuickView(parent) {
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setTitle(QStringLiteral("Tavorin"));
    setResizeMode(QQuickView::SizeViewToRootObject);
    setColor(Qt::transparent);
    installSymbolImages(*engine());
    setInitialProperties({{QStringLiteral("models"), QVariant::fromValue(&models)}});
    setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavorin/Ui/qml/TrayMenu.qml")));
    resize(popupSize);
    // A fixed size is also what makes a tiling compositor (Sway) float the popup rather than
    // give it a tile.
    setMinimumSize(popupSize);
    setMaximumSize(popupSize);
    connect(this, &QWindow::activeChanged, this, &PopupWindow::activeChanged);
}

bool PopupWindow::isReady() const {
    return status() == QQuickView::Ready && rootObject();
}

void PopupWindow::toggleAt(const QRect& anchor) {
    if (isVisible()) {
        closePopup();
        return;
    }
    if (closedOnDeactivation_.isValid() && closedOnDeactivation_.elapsed() < reopenGuardMs) {
        closedOnDeactivation_.invalidate();
        return;
    }
    showAt(anchor);
}

void PopupWindow::showAt(const QRect& anchor) {
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        setScreen(screen);
        setPosition(
            popupPosition(anchor, popupSize, screen->geometry(), screen->availableGeometry()));
    }
    show();
    raise();
    requestActivate();
    Q_EMIT shown();
}

void PopupWindow::closePopup() {
    if (!isVisible())
        return;
    hide();
    EscapeLayer::closeAll(this);
    invokeOnRoot("resetPage");
    Q_EMIT closed();
}

void PopupWindow::invokeOnRoot(const char* function) {
    if (QQuickItem* root = rootObject())
        QMetaObject::invokeMethod(root, function);
}

void PopupWindow::holdOpenForRun() {
    ++runHolds_;
}

void PopupWindow::releaseRunHold() {
    if (runHolds_ > 0)
        --runHolds_;
    // What a loss of activation during the run would have done; the popup does not take the
    // activation back from the windows just restored.
    activeChanged();
}

void PopupWindow::activeChanged() {
    if (isActive() || !isVisible() || keepOpen_ > 0 || runHolds_ > 0)
        return;
    closedOnDeactivation_.start();
    closePopup();
}

void PopupWindow::keyPressEvent(QKeyEvent* event) {
    QQuickView::keyPressEvent(event);
    if (!event->isAccepted() && event->key() == Qt::Key_Escape) {
        if (!EscapeLayer::closeInnermost(this))
            closePopup();
        event->accept();
    }
}

bool PopupWindow::event(QEvent* event) {
    // The window manager's close button or a close request from a pager closes the popup
    // without destroying it.
    if (event->type() == QEvent::Close) {
        event->ignore();
        closePopup();
        return true;
    }
    return QQuickView::event(event);
}

PopupWindow::KeepOpen::KeepOpen(PopupWindow* popup) : popup_(popup) {
    if (popup_)
        ++popup_->keepOpen_;
}

PopupWindow::KeepOpen::~KeepOpen() {
    if (!popup_)
        return;
    --popup_->keepOpen_;
    if (popup_->isVisible())
        popup_->requestActivate();
}

} // namespace tavorin
