#include "ui/EscapeLayer.h"

#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>

namespace tavorin {

namespace {

// The open layers of every window, oldest first.
QList<EscapeLayer*>& openLayers() {
    static QList<EscapeLayer*> layers;
    return layers;
}

EscapeLayer* innermostOf(QQuickWindow* window) {
    const QList<EscapeLayer*>& layers = openLayers();
    const auto found = std::find_if(layers.rbegin(), layers.rend(), [window](EscapeLayer* layer) {
        return layer->window() == window;
    });
    return found == layers.rend() ? nullptr : *found;
}

} // namespace

EscapeLayer::EscapeLayer(QQuickItem* parent) : QQuickItem(parent) {
    // Nothing to draw, and no room taken in a row or column it is declared in.
    setVisible(false);
}

EscapeLayer::~EscapeLayer() {
    openLayers().removeAll(this);
}

void EscapeLayer::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    openLayers().removeAll(this);
    if (active_) {
        openLayers().append(this);
        focusBefore_ = window() ? window()->activeFocusItem() : nullptr;
    }
    Q_EMIT activeChanged();
}

void EscapeLayer::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemParentHasChanged) {
        if (watched_)
            watched_->removeEventFilter(this);
        watched_ = data.item;
        if (watched_)
            watched_->installEventFilter(this);
    }
    QQuickItem::itemChange(change, data);
}

bool EscapeLayer::eventFilter(QObject* watched, QEvent* event) {
    if (active_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            closeInnermost(window())) {
            event->accept();
            return true;
        }
    }
    return QQuickItem::eventFilter(watched, event);
}

void EscapeLayer::close(bool restoreFocus) {
    const QPointer<QQuickItem> focusBefore = focusBefore_;
    Q_EMIT closeRequested();
    // An owner that does not close must not be asked again and again.
    setActive(false);
    // The focus goes back only to something still there to take it; a control that was
    // inside the closed thing is not.
    if (restoreFocus && focusBefore && focusBefore->isVisible() && focusBefore->isEnabled())
        focusBefore->forceActiveFocus(Qt::TabFocusReason);
}

bool EscapeLayer::closeInnermost(QQuickWindow* window) {
    EscapeLayer* layer = innermostOf(window);
    if (!layer)
        return false;
    layer->close(true);
    return true;
}

void EscapeLayer::closeAll(QQuickWindow* window) {
    while (EscapeLayer* layer = innermostOf(window))
        layer->close(false);
}

} // namespace tavorin
