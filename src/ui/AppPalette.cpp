/*
 * Builds complete QPalettes for a light and a dark scheme from one set of tones. It hands one back
 * only when the scheme asked for and the style's palette disagree. isDarkPalette() judges a
 * palette by comparing the lightness of its window and window text, so a style palette that
 * already matches is kept.
 */
#include "ui/AppPalette.h"

namespace tavorin {

namespace {

// Field order matters: lightPalette() and darkPalette() fill these by position, through aggregate
// initialisation.
struct Tones {
    QColor window, text, base, alternateBase, button, light, midlight, mid, dark, shadow;
    QColor disabledText, placeholder, link;
};

// Every role in every colour group: Fusion draws bevels, knobs and fields from the roles
// around Button, which a palette of only the main roles leaves at the light defaults.
QPalette paletteFrom(const Tones& t) {
    // This constructor sets, for every colour group: window text, button, light, dark, mid, text,
    // bright text (white), base and window.
    QPalette palette(t.text, t.button, t.light, t.dark, t.mid, t.text, Qt::white, t.base, t.window);
    palette.setColor(QPalette::Midlight, t.midlight);
    palette.setColor(QPalette::Shadow, t.shadow);
    palette.setColor(QPalette::AlternateBase, t.alternateBase);
    palette.setColor(QPalette::ToolTipBase, t.base);
    palette.setColor(QPalette::ToolTipText, t.text);
    palette.setColor(QPalette::PlaceholderText, t.placeholder);
    // The highlight colour is the same in both schemes.
    palette.setColor(QPalette::Highlight, QColor(0x99, 0x8c, 0xe6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, t.link);
    palette.setColor(QPalette::LinkVisited, t.link);
    // All disabled text roles share one tone. The disabled highlight below uses mid, so white
    // highlighted text would stand out there.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, t.disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, t.mid);
    return palette;
}

} // namespace

QPalette lightPalette() {
    return paletteFrom(
        {QColor(0xef, 0xef, 0xef), QColor(0x20, 0x20, 0x20), Qt::white, QColor(0xf7, 0xf7, 0xf7),
         QColor(0xe4, 0xe4, 0xe4), Qt::white, QColor(0xf2, 0xf2, 0xf2), QColor(0xb8, 0xb8, 0xb8),
         QColor(0x9f, 0x9f, 0x9f), QColor(0x76, 0x76, 0x76), QColor(0x9a, 0x9a, 0x9a),
         QColor(0x20, 0x20, 0x20, 0x80), QColor(0x4a, 0x3c, 0xb0)});
}

QPalette darkPalette() {
    return paletteFrom(
        {QColor(0x2a, 0x2a, 0x2e), QColor(0xee, 0xee, 0xee), QColor(0x1e, 0x1e, 0x22),
         QColor(0x26, 0x26, 0x2a), QColor(0x3a, 0x3a, 0x40), QColor(0x52, 0x52, 0x5a),
         QColor(0x46, 0x46, 0x4d), QColor(0x2e, 0x2e, 0x33), QColor(0x18, 0x18, 0x1b), Qt::black,
         QColor(0x80, 0x80, 0x86), QColor(0xee, 0xee, 0xee, 0x80), QColor(0xb4, 0xaa, 0xf0)});
}

bool isDarkPalette(const QPalette& palette) {
    // Dark when the window is darker than its text, for example light text on a near-black window.
    return palette.color(QPalette::Window).lightnessF() <
           palette.color(QPalette::WindowText).lightnessF();
}

std::optional<QPalette> paletteOverride(ColorScheme scheme, const QPalette& stylePalette) {
    const bool styleDark = isDarkPalette(stylePalette);
    // For example, Dark asked for while the style is light returns the dark palette, and Dark on
    // an already dark style returns nullopt. Any other scheme value also returns nullopt.
    if (scheme == ColorScheme::Dark && !styleDark)
        return darkPalette();
    if (scheme == ColorScheme::Light && styleDark)
        return lightPalette();
    return std::nullopt;
}

} // namespace tavorin
