// Draws a layout's miniature in QML. `windows` is the list the layout model hands out for a
// row; the item's width is the thumbnail's size and its height 0.7 of that.
#pragma once

#include "model/Layout.h"

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavorin {

class ThumbnailItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(LayoutThumbnail)
    Q_PROPERTY(QVariantList windows READ windows WRITE setWindows NOTIFY windowsChanged)
    // No window is visible: QML shows the layout's icon instead.
    Q_PROPERTY(bool showsIcon READ showsIcon NOTIFY windowsChanged)

public:
    explicit ThumbnailItem(QQuickItem* parent = nullptr);

    QVariantList windows() const { return windowsValue_; }
    void setWindows(const QVariantList& windows);
    bool showsIcon() const { return showsIcon_; }

    void paint(QPainter* painter) override;

    // The model's form of a layout's windows, and back.
    static QVariantList windowsValue(const std::vector<WindowInfo>& windows);
    static std::vector<WindowInfo> windowsFromValue(const QVariantList& value);

Q_SIGNALS:
    void windowsChanged();

private:
    QVariantList windowsValue_;
    std::vector<WindowInfo> windows_;
    bool showsIcon_ = true;
};

} // namespace tavorin
