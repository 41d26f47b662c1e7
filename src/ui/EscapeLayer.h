// What Escape closes: the innermost open thing first. Each thing that opens inside a window
// (an inline rename, the hotkey recorder, a picker, a sheet) holds an EscapeLayer that is
// active while it is open; the window asks closeInnermost() when no control took the key, and
// closes itself only when nothing was left open. The latest layer to open is the innermost.
// A modal sheet keeps Escape from reaching the window, so an active layer also takes Escape
// as it passes the item the layer is declared in.
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tavorin {

class EscapeLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    explicit EscapeLayer(QQuickItem* parent = nullptr);
    ~EscapeLayer() override;

    bool isActive() const { return active_; }
    void setActive(bool active);

    // Closes the innermost open layer of `window` and hands the keyboard focus back to where
    // it was when that layer opened; false when none was open.
    static bool closeInnermost(QQuickWindow* window);
    // Closes every open layer of `window`, innermost first: what was half done inside the
    // window does not outlive it.
    static void closeAll(QQuickWindow* window);

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void activeChanged();
    // The owner closes what the layer stands for (and so makes it inactive).
    void closeRequested();

private:
    void close(bool restoreFocus);

    bool active_ = false;
    QPointer<QQuickItem> watched_;
    // Where the focus was when the layer opened.
    QPointer<QQuickItem> focusBefore_;
};

} // namespace tavorin
