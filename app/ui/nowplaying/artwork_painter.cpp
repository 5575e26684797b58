/*
 * Draws a cover in layers, from the shadows at the bottom through the clipped picture to the
 * optional sheen. shadowReach gives callers the room to leave around the square, because paint
 * draws the shadows outside the size it is given.
 */
#include "ui/nowplaying/artwork_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/nowplaying/turntable_paint.h"

namespace orlun {

void drawCovering(QPainter& p, const QRectF& rect, const QImage& image) {
    if (image.isNull() || rect.isEmpty()) return;
    // The larger ratio makes the image fill both directions. A 400 by 200 image in a 100 by 100
    // rect gives s = 0.5, a 200 by 200 source and a left edge at 100, which crops both sides
    // equally.
    const double s = std::max(rect.width() / image.width(), rect.height() / image.height());
    const QSizeF src(rect.width() / s, rect.height() / s);
    const QRectF source(QPointF((image.width() - src.width()) / 2,
                                (image.height() - src.height()) / 2),
                        src);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect, image, source);
    p.restore();
}

double ArtworkPainter::shadowReach(const QList<BoxShadow>& shadows) noexcept {
    double reach = 0;
    for (const BoxShadow& s : shadows) {
        // An offset of (0, 8), a spread of 0 and a sigma of 10 reach 8 + 30 = 38. The result is
        // the largest single reach, or 0 without shadows.
        reach = std::max(reach, std::max(std::abs(s.offset.x()), std::abs(s.offset.y())) +
                                    s.spread + 3 * blurSigma(s.blur));
    }
    return reach;
}

void ArtworkPainter::paint(QPainter& p, QSizeF size) const {
    const QRectF box(QPointF(0, 0), size);
    if (box.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const BoxShadow& s : shadows) {
        const QRectF r = box.adjusted(-s.spread, -s.spread, s.spread, s.spread);
        // The corner radius grows with the spread, so the shadow's outline runs parallel to the
        // box.
        dropShadow(p, rrectPath(r, radius + s.spread), s.color, s.offset, s.blur);
    }
    const QPainterPath shape = rrectPath(box, radius);
    // The clip has to come after the shadows, which lie outside this shape and would be cut away.
    p.setClipPath(shape, Qt::IntersectClip);
    drawCovering(p, box, image);
    if (sheen) {
        // For a 100 by 100 box the light runs from (10, 0) to (90, 100) and is fully clear from 40
        // % of the way.
        QLinearGradient g(box.center() + QPointF(-0.8 * box.width() / 2, -box.height() / 2),
                          box.center() + QPointF(0.8 * box.width() / 2, box.height() / 2));
        g.setColorAt(0, QColor::fromRgba(0x61FFFFFF));
        g.setColorAt(0.4, QColor::fromRgba(0x00FFFFFF));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(shape);
        p.setPen(QPen(QColor::fromRgba(0x59FFFFFF), 1));
        p.setBrush(Qt::NoBrush);
        // Insetting by half a pixel keeps the whole 1 px stroke inside the clip; on the edge
        // itself its outer half would be lost.
        p.drawPath(rrectPath(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)));
    }
    p.restore();
}

}  // namespace orlun
