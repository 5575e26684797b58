/*
 * Draws a record in two passes, grooves first and then the clipped label with its gloss, so that a
 * caller can also run either pass alone. Both passes draw nothing for a radius of 0 or less or an
 * empty size.
 */
#include "ui/turntables/disc.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/nowplaying/artwork_painter.h"
#include "ui/nowplaying/groove_painter.h"
#include "ui/nowplaying/label_gloss_painter.h"

namespace orlun {

double Disc::labelDiameter(double radius) noexcept { return double(std::lround(0.74 * radius)); }

void Disc::paint(QPainter& p, QSizeF size) const {
    paintGrooves(p, size);
    paintLabel(p, size);
}

void Disc::paintGrooves(QPainter& p, QSizeF size) const {
    if (radius <= 0 || size.isEmpty()) return;
    GroovePainter{radius}.paint(p, size);
}

void Disc::paintLabel(QPainter& p, QSizeF size) const {
    if (radius <= 0 || size.isEmpty()) return;
    const double d = labelDiameter(radius);
    // For R = 158 the label is 117 wide and starts at 158 - 58.5 = 99.5 on both axes.
    const double left = radius - d / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / (2 * radius), size.height() / (2 * radius));
    const QRectF box(left, left, d, d);
    QPainterPath circle;
    circle.addEllipse(box);
    p.setClipPath(circle, Qt::IntersectClip);
    // Without a picture the gloss is still drawn, straight over the grooves.
    if (!label.isNull()) drawCovering(p, box, label);
    p.translate(box.topLeft());
    LabelGlossPainter{}.paint(p, box.size());
    p.restore();
}

}  // namespace orlun
