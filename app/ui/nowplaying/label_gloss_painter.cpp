/*
 * Strokes one circle inset by half the pen's width, so its outer edge touches the box's sides;
 * widths up to 1.5 leave no radius and draw nothing.
 */
#include "ui/nowplaying/label_gloss_painter.h"

#include <QPainter>

namespace orlun {

void LabelGlossPainter::paint(QPainter& p, QSizeF size) const {
    const double w = size.width();
    if (w <= 1.5) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0x1F000000), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w / 2, size.height() / 2), w / 2 - 0.75, w / 2 - 0.75);
    p.restore();
}

}  // namespace orlun
