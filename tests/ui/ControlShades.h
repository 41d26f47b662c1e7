// How light each control of a window is drawn: the dark theme must leave no control light.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWindow>

namespace tavorin::test {

// WCAG relative luminance, 0 for black to 1 for white.
double relativeLuminance(const QColor& colour);
// WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// The showing controls (buttons, switches, fields, choices) of `window`, found through its
// accessibility tree, whose rectangle in `grab` is mostly light: "role name: luminance" each.
QStringList lightControls(QWindow& window, const QImage& grab);

} // namespace tavorin::test
