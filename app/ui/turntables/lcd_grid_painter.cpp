/*
 * Paints the display's background, a soft light and the faint unlit dots, in that order. The dots
 * come from a path cache shared by all painters, built at the origin and moved into place by the
 * painter. The painter's state is saved and restored around the whole drawing.
 */
#include "ui/turntables/lcd_grid_painter.h"

#include <QHash>
#include <QPainter>
#include <QRadialGradient>

#include "ui/turntables/body_paint.h"

namespace orlun {

namespace {

QHash<QString, QPainterPath>& gridCache() {
    static QHash<QString, QPainterPath> cache;
    return cache;
}

}  // namespace

QColor LcdGridPainter::panelColor() const {
    const QColor bg = LcdColors::of(color).background;
    if (color != LcdColor::blue || !loading) return bg;
    // Blue's 179, 209, 227 become 129, 150, 163.
    return QColor(qRound(bg.red() * 0.72), qRound(bg.green() * 0.72), qRound(bg.blue() * 0.72));
}

QPainterPath LcdGridPainter::gridPath(const LcdGeom& g) {
    // The grid's left and top are left out of the key because paint() translates to them, so
    // displays placed differently share one path.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(g.columns).arg(g.rows).arg(g.pitch).arg(g.dot);
    auto& cache = gridCache();
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // Tested before the insert, so a tenth geometry empties the cache and nine is the most it
    // holds.
    if (cache.size() > 8) cache.clear();
    QPainterPath path;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            path.addRect(QRectF(c * g.pitch, r * g.pitch, g.dot, g.dot));
    cache.insert(key, path);
    return path;
}

int LcdGridPainter::cachedPaths() noexcept { return int(gridCache().size()); }

void LcdGridPainter::paint(QPainter& p) const {
    const QRectF panel = LcdGeom::panel;
    const QPainterPath shape = roundRect(panel.left(), panel.top(), panel.right(), panel.bottom(),
                                         LcdGeom::panelRadius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillPath(p, shape, panelColor());
    // The radius is 0.9 x 30 = 27 units; beyond it the gradient's last colour carries on to the
    // panel's ends.
    QRadialGradient light(panel.center(), 0.9 * std::min(panel.width(), panel.height()));
    light.setColorAt(0, argb(0x18FFFFFF));
    light.setColorAt(1, argb(0x10000000));
    fillPath(p, shape, light);
    // The clip is set before the translation because the shape is in design coordinates, not grid
    // coordinates.
    p.setClipPath(shape, Qt::IntersectClip);
    p.translate(geom.left, geom.top);
    // Snapped dots have their edges on pixel boundaries, so they are drawn without smoothing to
    // stay crisp.
    p.setRenderHint(QPainter::Antialiasing, !geom.snapped);
    fillPath(p, gridPath(geom), withAlpha(LcdColors::of(color).ink, 0.045));
    p.restore();
}

}  // namespace orlun
