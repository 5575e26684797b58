/*
 * Maps the 400-unit design square onto the canvas and leaves the drawing to paintGlowRing; an
 * empty size paints nothing.
 */
#include "ui/nowplaying/glow_ring_painter.h"

#include <QPainter>

#include "ui/nowplaying/turntable_paint.h"

namespace orlun {

void GlowRingPainter::paint(QPainter& p, QSizeF size) const {
    if (size.isEmpty()) return;
    p.save();
    p.scale(size.width() / 400, size.height() / 400);
    paintGlowRing(p, dark, playing);
    p.restore();
}

}  // namespace orlun
