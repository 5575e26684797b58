/*
 * Places equal dots at equal angles on a circle in a scaled 400 by 400 space.
 */
#include "ui/nowplaying/dotted_ring_painter.h"

#include <QPainter>
#include <cmath>

namespace orlun {

void DottedRingPainter::paint(QPainter& p, QSizeF size) const {
    if (size.isEmpty()) return;
    p.save();
    // The axes scale separately, so a canvas that is not square stretches the ring into an
    // ellipse.
    p.scale(size.width() / 400, size.height() / 400);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xCC93D0EC));
    for (int i = 0; i < dots; ++i) {
        // With 200 dots the step is 1.8 degrees, starting at the right.
        const double t = double(i) / dots * 2 * M_PI;
        p.drawEllipse(QPointF(200 + ringRadius * std::cos(t), 200 + ringRadius * std::sin(t)),
                      dotRadius, dotRadius);
    }
    p.restore();
}

}  // namespace orlun
