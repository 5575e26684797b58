/*
 * Chooses readable ink for a coloured surface by its luminance, and resolves the user's
 * play-button colour, passing it through the installed hook on light palettes only.
 */
#include "widgets/accent_colors.h"

#include <cmath>

#include "settings/app_settings.h"
#include "widgets/app_scope.h"
#include "widgets/or_palette.h"

namespace orlun {

double relativeLuminance(const QColor& c) {
    // Undoes the sRGB curve first, because the weights below apply to linear light.
    auto lin = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

QColor onAccent(const QColor& color) {
    // Pure green (0.7152) gets navy ink, pure red (0.2126) white.
    return relativeLuminance(color) > 0.45 ? argb(0xFF0B1A2A) : QColor(Qt::white);
}

std::optional<QColor> deskPlayAccent(const AppSettings& settings, bool dark) {
    const std::optional<QColor> c = settings.btnColorOn(dark);
    if (!c) return std::nullopt;
    // Calling an empty std::function would throw, so an unset hook is tested first.
    if (dark || !onLightBgHook) return c;
    return onLightBgHook(*c);
}

std::optional<QColor> deskPlayAccent(const QWidget* context) {
    const AppServices& services = AppScope::of(context);
    if (!services.settings) return std::nullopt;
    return deskPlayAccent(*services.settings, OrPalette::of(context).isDark);
}

}  // namespace orlun
