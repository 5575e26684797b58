/*
 * Paints a glass disc that fills the given size from the painter's origin, with tints mixed from
 * one accent colour. The body, the glow from below and two blurred inner lights are clipped to the
 * oval. The clip is then dropped, and the rim and the highlight are drawn on top.
 */
#include "ui/turntables/glass_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "ui/turntables/body_paint.h"
#include "ui/turntables/seek_colors.h"

namespace orlun {

namespace {
// The region of `box` grown by 30 minus its inscribed oval moved by `dy`.
QPainterPath ringAround(const QRectF& box, double dy) {
    QPainterPath outer;
    outer.addRect(box.adjusted(-30, -30, 30, 30));
    QPainterPath oval;
    oval.addEllipse(box.translated(0, dy));
    return outer.subtracted(oval);
}
}  // namespace

void GlassPainter::paint(QPainter& p, QSizeF size) const {
    const QRectF box(QPointF(0, 0), size);
    const double w = size.width();
    const double h = size.height();
    const QColor c = accent;
    const QColor white = Qt::white;
    const QColor black = Qt::black;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath oval;
    oval.addEllipse(box);
    p.setClipPath(oval, Qt::IntersectClip);

    const double side = std::max(w, h);
    QRadialGradient body(box.center() + QPointF(0, -0.24 * h / 2), 0.796 * side);
    body.setColorAt(0, lerpColor(c, white, 0.18));
    body.setColorAt(0.46, c);
    body.setColorAt(1, lerpColor(c, black, 0.4));
    p.fillRect(box, body);

    const QColor rise = lerpColor(c, white, 0.55);
    // At h = 88 on a square the centre lies at y = 103.84, below the disc, and the glow reaches
    // zero after 58.6, at about mid-height.
    QRadialGradient glow(box.center() + QPointF(0, 1.36 * h / 2), 1.28 * side);
    glow.setColorAt(0, withAlpha(rise, 0.6));
    glow.setColorAt(0.52, withAlpha(rise, 0));
    glow.setColorAt(1, withAlpha(rise, 0));
    p.fillRect(box, glow);

    blurredFill(p, ringAround(box, -10), withAlpha(lerpColor(c, white, 0.45), 0.35), 8);
    blurredFill(p, ringAround(box, 1), withAlpha(white, 0.6), 0.5);
    p.restore();

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.75, half the stroke, puts the outer edge at w / 2. The radius uses the width
    // alone, so the size is expected to be square.
    strokeCircle(p, box.center(), w / 2 - 0.75, 1.5, withAlpha(lerpColor(c, white, 0.55), 0.55));

    const QRectF hl(0.17 * w, 0.05 * h, 0.66 * w, 0.36 * h);
    const double rw = hl.width(), rh = hl.height();
    QPainterPath shape;
    // Top corners (0.5 w, 0.6 h), bottom corners (0.46 w, 0.4 h) of the rectangle's own size.
    const double tx = 0.5 * rw, ty = 0.6 * rh, bx = 0.46 * rw, by = 0.4 * rh;
    // The top radii take half the width each, so the top line has no length. The sides vanish too,
    // as 0.6 and 0.4 add up to the full height; at the bottom a flat piece of 0.08 of the width
    // remains.
    shape.moveTo(hl.left() + tx, hl.top());
    shape.lineTo(hl.right() - tx, hl.top());
    shape.quadTo(hl.right(), hl.top(), hl.right(), hl.top() + ty);
    shape.lineTo(hl.right(), hl.bottom() - by);
    shape.quadTo(hl.right(), hl.bottom(), hl.right() - bx, hl.bottom());
    shape.lineTo(hl.left() + bx, hl.bottom());
    shape.quadTo(hl.left(), hl.bottom(), hl.left(), hl.bottom() - by);
    shape.lineTo(hl.left(), hl.top() + ty);
    shape.quadTo(hl.left(), hl.top(), hl.left() + tx, hl.top());
    QLinearGradient g(hl.topLeft(), hl.bottomLeft());
    g.setColorAt(0, withAlpha(white, 0.3));
    g.setColorAt(0.7, QColor::fromRgba(0x14FFFFFF));
    g.setColorAt(1, withAlpha(white, 0));
    fillPath(p, shape, g);
    p.restore();
}

}  // namespace orlun
