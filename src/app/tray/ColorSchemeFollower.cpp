#include "app/tray/ColorSchemeFollower.h"

#include "platform/dbus/ColorSchemeWatch.h"
#include "support/Log.h"
#include "ui/AppPalette.h"

#include <QGuiApplication>

namespace tavorin {

void applyColorScheme(ColorScheme scheme) {
    // Back to the style's own palette first (an empty palette resolves to it), so a style
    // already in the scheme keeps its colours and a later preference is judged against it.
    QGuiApplication::setPalette(QPalette());
    const std::optional<QPalette> ours = paletteOverride(scheme, QGuiApplication::palette());
    if (!ours)
        return;
    QGuiApplication::setPalette(*ours);
    logLine(
        scheme == ColorScheme::Dark
            ? QStringLiteral("Tavorin: The desktop prefers dark colours; using a dark palette")
            : QStringLiteral("Tavorin: The desktop prefers light colours; using a light palette"));
}

void followColorScheme(ColorSchemeWatch& watch) {
    QObject::connect(&watch, &ColorSchemeWatch::schemeChanged, &applyColorScheme);
}

} // namespace tavorin
