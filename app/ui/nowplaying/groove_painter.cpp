/*
 * Draws a record from back to front: the shaded disc, the groove circles, the run-out area that
 * covers the innermost grooves, then its edge line. paint() fits the 2R box to the canvas and goes
 * through the layer cache, so draw() runs there just when no picture is kept for this radius,
 * scale and sub-pixel phase.
 */
#include "ui/nowplaying/groove_painter.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "ui/nowplaying/layer_paint.h"

namespace orlun {

namespace {
constexpr double grooveStart = 0.35;
constexpr double grooveStep = 2.3;
}  // namespace

int GroovePainter::grooveCount(double radius) noexcept {
    // A radius of 158 gives floor(157.65 / 2.3) + 1 = 69 circles, the last at 156.75. The loop
    // below drops a circle that would fall on the edge itself.
    if (radius <= grooveStart) return 0;
    int n = int(std::floor((radius - grooveStart) / grooveStep)) + 1;
    while (n > 0 && grooveStart + (n - 1) * grooveStep >= radius) --n;
    return n;
}

double GroovePainter::runOutRadius(double radius) noexcept {
    // Rounding before halving keeps the radius on a multiple of 0.5: for 158, 135.88 becomes 136
    // and the result is 68.
    return double(std::lround(0.86 * radius)) / 2.0;
}

void GroovePainter::draw(QPainter& p) const {
    const double r = radius;
    const QPointF c(r, r);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient vinyl(c, r);
    vinyl.setColorAt(0, QColor::fromRgba(0xFF1E2024));
    vinyl.setColorAt(0.38, QColor::fromRgba(0xFF141518));
    vinyl.setColorAt(0.74, QColor::fromRgba(0xFF0D0E10));
    vinyl.setColorAt(0.97, QColor::fromRgba(0xFF08090A));
    vinyl.setColorAt(1.0, QColor::fromRgba(0xFF3A3D43));
    p.setPen(Qt::NoPen);
    p.setBrush(vinyl);
    p.drawEllipse(c, r, r);

    p.setPen(QPen(QColor::fromRgba(0x0BFFFFFF), 0.7));
    p.setBrush(Qt::NoBrush);
    const int n = grooveCount(r);
    for (int i = 0; i < n; ++i) {
        const double gr = grooveStart + i * grooveStep;
        p.drawEllipse(c, gr, gr);
    }

    const double l = runOutRadius(r);
    QRadialGradient runOut(c, l);
    runOut.setColorAt(0, QColor::fromRgba(0xFF191A1D));
    runOut.setColorAt(0.6, QColor::fromRgba(0xFF191A1D));
    runOut.setColorAt(1.0, QColor::fromRgba(0xFF0E0F11));
    p.setPen(Qt::NoPen);
    p.setBrush(runOut);
    p.drawEllipse(c, l, l);

    p.setPen(QPen(QColor::fromRgba(0x0DFFFFFF), 1.0));
    p.setBrush(Qt::NoBrush);
    // Half a unit further out, the 1-wide line has its inner edge on the run-out radius.
    p.drawEllipse(c, l + 0.5, l + 0.5);
    p.restore();
}

void GroovePainter::paint(QPainter& p, QSizeF size) const {
    if (radius <= 0 || size.isEmpty()) return;
    p.save();
    p.scale(size.width() / (2 * radius), size.height() / (2 * radius));
    paintCachedLayer(p, QStringLiteral("groove/%1").arg(radius),
                     QRectF(0, 0, 2 * radius, 2 * radius), [this](QPainter& q) { draw(q); });
    p.restore();
}

}  // namespace orlun
