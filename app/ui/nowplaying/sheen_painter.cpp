/*
 * Paints fixed highlights for a disc: the sweep, then the inner shade, then the rim. paint() takes
 * the radius from the shorter side and draws through a cached layer whose key holds only that
 * radius, so draw() must not depend on any other input.
 */
#include "ui/nowplaying/sheen_painter.h"

#include <QPainter>

#include "ui/nowplaying/layer_paint.h"
#include "ui/nowplaying/sweep_gradient.h"
#include "ui/nowplaying/turntable_paint.h"

namespace orlun {

void SheenPainter::draw(QPainter& p, double r) {
    const QPointF c(r, r);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Stops are fractions of a full turn: one reflection peaks 16 degrees after the start angle,
    // the other 180 degrees later at 196.
    const QGradientStops stops = {
        {0.0, QColor::fromRgba(0x00FFFFFF)},          {16.0 / 360, QColor::fromRgba(0x2BFFFFFF)},
        {30.0 / 360, QColor::fromRgba(0x0AFFFFFF)},   {44.0 / 360, QColor::fromRgba(0x00FFFFFF)},
        {0.5, QColor::fromRgba(0x00FFFFFF)},          {196.0 / 360, QColor::fromRgba(0x1FFFFFFF)},
        {210.0 / 360, QColor::fromRgba(0x08FFFFFF)},  {224.0 / 360, QColor::fromRgba(0x00FFFFFF)},
        {1.0, QColor::fromRgba(0x00FFFFFF)}};
    p.setPen(Qt::NoPen);
    p.setBrush(clockwiseSweep(c, -132, stops));
    p.drawEllipse(c, r, r);
    insetShadow(p, rrectPath(QRectF(0, 0, 2 * r, 2 * r), r), QColor::fromRgba(0x59000000),
                QPointF(0, -8), 18);
    p.setPen(QPen(QColor::fromRgba(0x1AFFFFFF), 1.5));
    p.setBrush(Qt::NoBrush);
    // Half the pen width is taken off the radius, so the rim's outer edge lands exactly on r.
    p.drawEllipse(c, r - 0.75, r - 0.75);
    p.restore();
}

void SheenPainter::paint(QPainter& p, QSizeF size) const {
    const double r = std::min(size.width(), size.height()) / 2;
    if (r <= 0) return;
    paintCachedLayer(p, QStringLiteral("sheen/%1").arg(r), QRectF(0, 0, 2 * r, 2 * r),
                     [r](QPainter& q) { draw(q, r); });
}

}  // namespace orlun
