/*
 * Draws the tonearm from back to front in unturned design coordinates, after turning the painter
 * about the pivot: shadow, tube, then the head in a frame of its own. The shadow goes through the
 * kept blur store because it turns with the arm. stylusAt() repeats the same chain of transforms
 * to give the needle's place without painting.
 */
#include "ui/turntables/modern_arm_painter.h"

#include <QPainter>
#include <QTransform>

#include "ui/nowplaying/layer_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/kept_blur.h"
#include "ui/turntables/modern_body_colors.h"

namespace orlun {

namespace {
constexpr QPointF headAt{260, 338};
constexpr double headTurn = 42.6;
}  // namespace

// The steps must match those in draw(), or the reported tip leaves the drawn needle. The point (0,
// 12) is the middle of the needle, which spans 10 to 14. At angle 0 it lands near (251.9, 346.8).
QPointF ModernArmPainter::stylusAt(double angle) noexcept {
    QTransform t;
    t.translate(pivot.x(), pivot.y());
    t.rotate(angle);
    t.translate(-pivot.x(), -pivot.y());
    t.translate(headAt.x(), headAt.y());
    t.rotate(headTurn);
    return t.map(QPointF(0, 12));
}

void ModernArmPainter::draw(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(pivot);
    p.rotate(angle);
    p.translate(-pivot);

    paintBlurredLine(p);
    // The dark line is 2 units wider than the metal one over it, which leaves a rim of 1 unit on
    // each side.
    roundLine(p, pivot, headAt, 7.5, argb(0xFF4A5058));
    roundLine(p, pivot, headAt, 5.5,
              horizontalOver(QRectF(QPointF(260, 262), QPointF(330, 338)),
                             stopsOf({{0, 0xFF5B626B},
                                      {0.35, 0xFFFFFFFF},
                                      {0.6, 0xFFB9C0C8},
                                      {1.0, 0xFF5B626B}})));
    // The highlight is the tube's axis moved by (-1, -2), so it lies along the upper left side.
    roundLine(p, QPointF(329, 260), QPointF(259, 336), 1.1, argb(0xCCFFFFFF));

    // From here the origin is the head's centre, with y pointing toward the needle.
    p.translate(headAt);
    p.rotate(headTurn);
    const QPainterPath head = roundRect(-11, -6, 11, 10, 3);
    fillPath(p, head, argb(0xFF202328));
    strokePath(p, head, 0.8, argb(0x2EFFFFFF));
    fillPath(p, roundRect(-11, -6, 11, -2, 2), argb(ModernBodyColors::of(body).main));
    fillPath(p, roundRect(-2, 10, 2, 14, 1), argb(0xFFD9DDE2));
    p.restore();
}

void ModernArmPainter::paintBlurredLine(QPainter& p) {
    // Both ends are the tube's ends moved by (6, 9). The box grows by 5 to hold the line's half
    // width of 4.5. The key can be a fixed text because ends, width and colour are constants;
    // anything made variable here has to enter it.
    const QPointF a(336, 271), b(266, 347);
    // The shadow turns with the arm: blurred once, its turned copy drawn.
    paintKeptBlur(p, QStringLiteral("modernarm/shadow"), QRectF(a, b).normalized().adjusted(-5, -5, 5, 5), 3.5,
                  [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        roundLine(q, a, b, 9, argb(0x61000000));
    });
}

void ModernArmPainter::paint(QPainter& p, QSizeF size) const {
    paintInDesign(p, size, [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
