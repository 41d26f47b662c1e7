#include "ui/QuickSwitcherManager.h"

#include "support/Log.h"
#include "ui/PopupWindow.h"
#include "ui/QuickSwitcherViewState.h"
#include "ui/UiModels.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace tavorin {

namespace {

const QUrl viewUrl(QStringLiteral("qrc:/qt/qml/Tavorin/Ui/qml/QuickSwitcherView.qml"));

// How far below the top of the free area the usual spot must start to be kept.
constexpr int topClearance = 48;

// The panel's window: it reports a close by the window manager instead of just vanishing, and
// closes on Escape wherever the focus is.
class SwitcherPanel : public QQuickView {
public:
    SwitcherPanel(QQmlEngine* engine, std::function<void()> closeRequested)
        : QQuickView(engine, nullptr), closeRequested_(std::move(closeRequested)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QQuickView::keyPressEvent(event);
        if (!event->isAccepted() && event->key() == Qt::Key_Escape) {
            event->accept();
            closeRequested_();
        }
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            closeRequested_();
            return true;
        }
        return QQuickView::event(event);
    }

private:
    std::function<void()> closeRequested_;
};

} // namespace

QPoint quickSwitcherPosition(const QRect& screen, const QRect& available, QSize panel) {
    const QPoint middle = screen.topLeft() + QPoint(screen.width() / 2, screen.height() / 2);
    QPoint topLeft(middle.x() - panel.width() / 2, middle.y() - 50 - panel.height());
    const QRect free = available.isEmpty() ? screen : available;
    // Flush against the top edge (or a top panel) it reads as part of the panel, not a palette.
    if (topLeft.y() < free.top() + topClearance)
        topLeft.setY(free.top() + free.height() / 5);
    // Kept whole inside what panels leave free.
    if (!available.isEmpty()) {
        topLeft.setX(std::clamp(topLeft.x(), available.left(),
                                std::max(available.left(), available.right() + 1 - panel.width())));
        topLeft.setY(
            std::clamp(topLeft.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - panel.height())));
    }
    return topLeft;
}

QuickSwitcherManager::QuickSwitcherManager(UiModels& models, QObject* parent)
    : QObject(parent), models_(models), engine_(std::make_unique<QQmlEngine>()) {
    installSymbolImages(*engine_);
}

QuickSwitcherManager::~QuickSwitcherManager() {
    for (Built* built : {&current_, &next_}) {
        delete built->panel.data();
        delete built->state.data();
    }
}

bool QuickSwitcherManager::isVisible() const {
    return !current_.panel.isNull();
}

QQuickView* QuickSwitcherManager::panel() const {
    return current_.panel;
}

QuickSwitcherViewState* QuickSwitcherManager::viewState() const {
    return current_.state;
}

void QuickSwitcherManager::prepare() {
    if (next_.panel)
        return;
    next_.state =
        new QuickSwitcherViewState(*models_.layouts(), *models_.actions(), *models_.menu());
    auto* panel = new SwitcherPanel(engine_.get(), [this] { hide(); });
    panel->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setTitle(tr("Quick Switcher"));
    panel->setResizeMode(QQuickView::SizeRootObjectToView);
    panel->setInitialProperties(
        {{QStringLiteral("switcher"), QVariant::fromValue(next_.state.data())},
         {QStringLiteral("models"), QVariant::fromValue(&models_)}});
    panel->setSource(viewUrl);
    for (const QQmlError& error : panel->errors())
        logLine(QStringLiteral("QuickSwitcherManager: Interface error - ") + error.toString());
    panel->resize(panelSize);
    // Floated, not tiled, by a tiling compositor (Sway), as the popup.
    panel->setMinimumSize(panelSize);
    panel->setMaximumSize(panelSize);
    next_.panel = panel;
}

void QuickSwitcherManager::show() {
    const bool wasVisible = isVisible();
    drop(current_);
    prepare();
    current_ = std::exchange(next_, {});
    connect(current_.state, &QuickSwitcherViewState::closeRequested, this,
            &QuickSwitcherManager::hide);

    // The screen the user is looking at is the one with the pointer.
    QQuickView* panel = current_.panel;
    // Square and opaque: without a compositing manager, transparent rounded corners show as
    // black. Set at each showing, as the palette follows the desktop's light or dark setting.
    panel->setColor(QGuiApplication::palette().window().color());
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        panel->setScreen(screen);
        panel->setPosition(quickSwitcherPosition(screen->geometry(), screen->availableGeometry()));
    } else {
        panel->setPosition(0, 0);
    }
    panel->show();
    panel->raise();
    panel->requestActivate();
    if (!wasVisible)
        Q_EMIT isVisibleChanged();
}

void QuickSwitcherManager::hide() {
    const bool wasVisible = isVisible();
    drop(current_);
    if (wasVisible)
        Q_EMIT isVisibleChanged();
    // The next panel is made while nobody waits for it.
    QTimer::singleShot(prepareDelayMs, this, &QuickSwitcherManager::prepare);
}

void QuickSwitcherManager::drop(Built& built) {
    // Hiding can be asked from inside the panel's own QML (Escape, the end of a run), so the
    // panel and its state go when control is back in the event loop.
    if (built.panel) {
        built.panel->hide();
        built.panel->deleteLater();
    }
    if (built.state) {
        built.state->disconnect(this);
        built.state->deleteLater();
    }
    built = {};
}

void QuickSwitcherManager::toggle() {
    if (current_.panel && current_.panel->isVisible())
        hide();
    else
        show();
}

} // namespace tavorin
