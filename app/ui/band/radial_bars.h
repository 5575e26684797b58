#pragma once
// The ring of the effect bar: 72 spokes around an empty centre, spoke k and spoke 72 - k
// showing the same band (band 0 at the top, the highest band at the bottom). Geometry and
// painter are values; thread: main thread for painting, any for the geometry.

#include <QColor>
#include <QList>
#include <QSizeF>
#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace orlun {

struct RadialGeometry {
    static constexpr int spokes = 72;
    std::array<double, spokes> angles{};     // radians, clockwise from straight up
    std::array<double, spokes> lengths{};
    std::array<double, spokes> opacities{};
    double inner = 0;                         // inner radius
    double stroke = 0;                        // bar width

    // The band that spoke k shows, of `bands` bands.
    static int bandOf(int k, int bands = 36) noexcept;
    // The fixed jitter of spoke k (0.6 .. 1).
    static double jitterOf(int k) noexcept;
    // The ring for an area of `size` and the band levels (36 expected; missing count as 0).
    static RadialGeometry of(QSizeF size, const std::vector<double>& levels);
};

// The bar colours and glow for a tint (none: the palette's own).
struct RadialColors {
    QList<QColor> bars;
    QColor glow;
    static RadialColors of(const std::array<QColor, 3>& paletteBars, const QColor& paletteGlow,
                           const std::optional<QColor>& tint);
};

struct RadialBarsPainter {
    std::vector<double> levels;
    RadialColors colors;
    bool dark = true;

    void paint(QPainter& painter, QSizeF size) const;
};

}  // namespace orlun
