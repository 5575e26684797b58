/*
 * Draws a ring of spokes whose lengths and opacities follow the band levels. RadialGeometry::of
 * turns size and levels into angles, lengths and opacities; RadialColors::of derives the bar
 * colours and the glow from the palette or a tint. paint computes the geometry afresh, draws the
 * glow into a separate layer, blurs it, and lays the sharp bars on top.
 */
#include "ui/band/radial_bars.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/nowplaying/gaussian_blur.h"

namespace orlun {

namespace {

QColor lerp(const QColor& a, const QColor& b, double t) {
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

}  // namespace

int RadialGeometry::bandOf(int k, int bands) noexcept {
    const double pi = std::numbers::pi;
    const double a = 2 * pi * k / spokes;
    const double f = a <= pi ? a : 2 * pi - a;
    // f folds the right and left halves together: spokes 9 and 63 both have f / pi = 0.25, and
    // 0.25 x 35 = 8.75 rounds to band 9.
    return std::clamp(int(std::lround(f / pi * (bands - 1))), 0, bands - 1);
}

double RadialGeometry::jitterOf(int k) noexcept { return 0.6 + 0.4 * std::abs(std::sin(1.93 * k)); }

RadialGeometry RadialGeometry::of(QSizeF size, const std::vector<double>& levels) {
    RadialGeometry g;
    const double s = std::min(size.width(), size.height());
    const double outer = s / 2 - 6;
    g.inner = 0.55 * outer;
    // Half the distance between neighbouring spokes at the inner circle, which leaves gaps about
    // as wide as the bars there.
    g.stroke = std::numbers::pi * g.inner / spokes;
    for (int k = 0; k < spokes; ++k) {
        const int band = bandOf(k);
        const double level = band < int(levels.size()) ? levels[size_t(band)] : 0.0;
        const double j = jitterOf(k);
        g.angles[size_t(k)] = 2 * std::numbers::pi * k / spokes;
        // Level 0 keeps a short stub, and level 1 with jitter 1 just fills the ring. With j = 0.6
        // the factors are 0.1164 at level 0 and 0.861 at level 1.
        g.lengths[size_t(k)] =
            (0.06 + 0.94 * (0.1 * j + 0.9 * level * (0.7 + 0.3 * j))) * (outer - g.inner);
        g.opacities[size_t(k)] = 0.5 + 0.5 * level;
    }
    return g;
}

RadialColors RadialColors::of(const std::array<QColor, 3>& paletteBars, const QColor& paletteGlow,
                              const std::optional<QColor>& tint) {
    RadialColors out;
    if (!tint) {
        for (const QColor& c : paletteBars) out.bars << c;
        out.glow = paletteGlow;
        return out;
    }
    const int n = int(paletteBars.size());
    const double m = (n - 1) / 2.0;
    for (int i = 0; i < n; ++i) {
        if (n == 1) {
            out.bars << *tint;
        } else if (i < m) {
            // With three colours m is 1: the first is the tint 25% towards black, the second the
            // tint itself, the third 50% towards white.
            out.bars << lerp(*tint, Qt::black, (1 - i / m) * 0.25);
        } else {
            out.bars << lerp(*tint, Qt::white, (i - m) / m * 0.5);
        }
    }
    // rgb drops the tint's own alpha, so the strength of the glow still comes from the palette.
    out.glow = tint->rgb();
    out.glow.setAlpha(paletteGlow.alpha());
    return out;
}

void RadialBarsPainter::paint(QPainter& painter, QSizeF size) const {
    const RadialGeometry g = RadialGeometry::of(size, levels);
    const QPointF c(size.width() / 2, size.height() / 2);
    auto ends = [&](int k) {
        const double a = g.angles[size_t(k)];
        // y grows downwards, so the minus puts angle 0 at the top and lets the angles run
        // clockwise.
        const QPointF dir(std::sin(a), -std::cos(a));
        return std::pair{c + g.inner * dir, c + (g.inner + g.lengths[size_t(k)]) * dir};
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow of every spoke, blurred in one layer under the bars.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double sigma = dark ? 3.5 : 2.5;
    // Room for the blur to fade out beyond the area: 13 px when dark (10.5 rounded up, plus 2), 10
    // px otherwise.
    const int pad = int(std::ceil(3 * sigma)) + 2;
    QImage layer(int(std::ceil((size.width() + 2 * pad) * dpr)),
                 int(std::ceil((size.height() + 2 * pad) * dpr)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.translate(pad, pad);
        for (int k = 0; k < RadialGeometry::spokes; ++k) {
            const auto [p, q] = ends(k);
            lp.setPen(QPen(withAlpha(colors.glow, colors.glow.alphaF() * g.opacities[size_t(k)]),
                           g.stroke + 2, Qt::SolidLine, Qt::RoundCap));
            lp.drawLine(p, q);
        }
    }
    // The layer is in device pixels, so sigma grows with the ratio; the ratio set on the result
    // makes it draw at logical size.
    QImage blurred = gaussianBlurFast(layer, sigma * dpr);
    blurred.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(-pad, -pad), blurred);

    const int n = int(colors.bars.size());
    for (int k = 0; k < RadialGeometry::spokes; ++k) {
        const auto [p, q] = ends(k);
        const double o = g.opacities[size_t(k)];
        QLinearGradient shade(p, q);
        // Reversed: the last colour at the inner end.
        for (int i = 0; i < n; ++i) {
            const QColor col = withAlpha(colors.bars[n - 1 - i], o);
            shade.setColorAt(n > 1 ? double(i) / (n - 1) : 0.0, col);
        }
        painter.setPen(QPen(QBrush(shade), g.stroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(p, q);
    }
    painter.restore();
}

}  // namespace orlun
