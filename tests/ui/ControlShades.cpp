/*
 * Measures how light a window's controls are drawn, using WCAG luminance. lightControls walks the
 * window's accessibility tree and keeps the showing nodes that have one of five control roles. It
 * maps each node's screen rectangle into the grab's device pixels and reports the node when the
 * median luminance of those pixels exceeds 0.25. relativeLuminance and contrastRatio are exposed
 * on their own as well.
 */
#include "ControlShades.h"

#include <QAccessible>
#include <QColor>
#include <QMetaEnum>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tavorin::test {

namespace {

// Half of a control's pixels are its background: text and symbols cover less.
constexpr double lightestBackground = 0.25;

// Undoes the sRGB transfer curve: values up to 0.04045 are scaled linearly and the rest follow the
// power curve. For example, 0.5 becomes about 0.214.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
        return true;
    default:
        return false;
    }
}

// Unlike a search walk, this visits every showing node, while a hidden node still hides its whole
// subtree.
void walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit) {
    if (!node || node->state().invisible)
        return;
    visit(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), visit);
}

double medianLuminance(const QImage& grab, const QRect& rect) {
    std::vector<double> values;
    values.reserve(size_t(rect.width()) * size_t(rect.height()));
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            values.push_back(relativeLuminance(grab.pixelColor(x, y)));
    // An empty rectangle reads as black, so it never counts as light.
    if (values.empty())
        return 0;
    // The median is the element at size/2, which is the upper middle for an even count: of four
    // values, the third smallest. nth_element only partly reorders the vector.
    auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

double relativeLuminance(const QColor& colour) {
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Adding 0.05 to both sides keeps the ratio finite for black: white on black gives 1.05 / 0.05
    // = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList lightControls(QWindow& window, const QImage& grab) {
    QAccessible::setActive(true);
    const qreal ratio = grab.devicePixelRatio();
    const QRect pixels = grab.rect();
    QStringList light;
    walk(QAccessible::queryAccessibleInterface(&window), [&](QAccessibleInterface* node) {
        if (!isControl(node->role()))
            return;
        // Accessible rectangles are in screen coordinates, so the window maps the corner into its
        // own coordinates before scaling.
        const QRect local(window.mapFromGlobal(node->rect().topLeft()), node->rect().size());
        // Scales by the grab's device pixel ratio. At ratio 2, a control at (10, 10) sized 100×30
        // covers pixels (20, 20) sized 200×60. Any part outside the grab is clipped off.
        const QRect rect = QRect((QPointF(local.topLeft()) * ratio).toPoint(),
                                 (QSizeF(local.size()) * ratio).toSize())
                               .intersected(pixels);
        if (rect.isEmpty())
            return;
        const double luminance = medianLuminance(grab, rect);
        // Each entry gives the role's enum key, the quoted name and the luminance to two decimals.
        if (luminance > lightestBackground)
            light << QStringLiteral("%1 \"%2\": %3")
                         .arg(
                             QString::fromLatin1(
                                 QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role())),
                             node->text(QAccessible::Name))
                         .arg(luminance, 0, 'f', 2);
    });
    return light;
}

} // namespace tavorin::test
