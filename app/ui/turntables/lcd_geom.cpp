/*
 * Fits a grid of square dots into the panel: it chooses pitch, dot and corner, counts the whole
 * pitches that fit, then, when snapped, shares out the space left over.
 */
#include "ui/turntables/lcd_geom.h"

#include <algorithm>
#include <cmath>

namespace orlun {

namespace {
// Keeps whole quotients whole against rounding of the pitch (30 / 1.2 is 25 dots).
constexpr double eps = 1e-9;
}  // namespace

LcdGeom LcdGeom::at(double a, QPointF origin) noexcept {
    const double right = panel.right();
    const double bottom = panel.bottom();
    const double b = 1.2 * a;
    LcdGeom g;
    g.snapped = a > 0 && b >= 2;
    if (g.snapped) {
        // In device pixels, e is the pitch and f the gap, which is at least 1. For a = 2, b is
        // 2.4, so e = 2 and the dot is 1 pixel, or 0.5 units.
        const double e = std::max(2.0, double(std::lround(b)));
        const double f = double(std::lround(0.13 * e));
        // Rounds up to a whole pixel of the device, not of the display, hence the origin added and
        // taken off again. Without eps, noise above a whole number would cost a pixel.
        g.left = (std::ceil(panel.left() * a + origin.x() - eps) - origin.x()) / a;
        g.top = (std::ceil(panel.top() * a + origin.y() - eps) - origin.y()) / a;
        g.dot = (e - std::max(f, 1.0)) / a;
        g.pitch = e / a;
    } else {
        g.left = panel.left();
        g.top = panel.top();
        g.pitch = 1.2;
        g.dot = 1.044;
    }
    g.columns = std::max(0, int(std::floor((right - g.left) / g.pitch + eps)));
    g.rows = std::max(0, int(std::floor((bottom - g.top) / g.pitch + eps)));
    if (g.snapped) {
        // Half the spare width is floored to whole pixels, which keeps the corner on the pixel
        // grid.
        g.left += std::floor((right - g.left - g.columns * g.pitch) * a / 2 + eps) / a;
        g.top += std::floor((bottom - g.top - g.rows * g.pitch) * a / 2 + eps) / a;
    }
    return g;
}

}  // namespace orlun
