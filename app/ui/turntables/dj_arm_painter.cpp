/*
 * Draws the tonearm in its unturned position and lets the painter's rotation about the pivot place
 * it. Parts go from back to front: shadow, stem, weight, scale ring, tube, collar and headshell,
 * so a later part covers the joints of earlier ones. stylusAt repeats the same chain of transforms
 * without a painter, so a change to the pivot turn, the head mount or the head's 30 degrees must
 * be made in both.
 */
#include "ui/turntables/dj_arm_painter.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include "ui/nowplaying/layer_paint.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/dj_finish_colors.h"
#include "ui/turntables/kept_blur.h"

namespace orlun {

namespace {

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

}  // namespace

const QPainterPath& DjArmPainter::armPath() {
    static const QPainterPath path = [] {
        QPainterPath p(pivot);
        // The curve ends exactly at headMount, where collar and headshell are attached, so the
        // tube and head stay joined if that point moves.
        p.cubicTo(QPointF(348, 130), QPointF(364, 160), QPointF(344, 200));
        p.cubicTo(QPointF(326, 234), QPointF(298, 252), headMount);
        return p;
    }();
    return path;
}

QPointF DjArmPainter::stylusAt(double angle) noexcept {
    QTransform t;
    t.translate(pivot.x(), pivot.y());
    t.rotate(angle);
    t.translate(-pivot.x(), -pivot.y());
    t.translate(headMount.x(), headMount.y());
    t.rotate(30);
    // The last transform added applies first: (0, 40) turns by 30 degrees to about (-20, 34.6),
    // which at angle 0 lands at (269, 320.6). The point is the middle of the small tip drawn at
    // the end of the headshell.
    return t.map(QPointF(0, 40));
}

void DjArmPainter::draw(QPainter& p) const {
    const Acc a = acc(dark);
    const QColor outline = argb(0x59000000);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(pivot);
    p.rotate(angle);
    p.translate(-pivot);

    // Shadow of tube, weight and headshell, cast down and right; it turns with the arm, so
    // it is blurred once and its turned copy drawn.
    paintKeptBlur(p, QStringLiteral("djarm/shadow"), QRectF(250, 0, 130, 360), 4, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        // Nothing in this picture depends on angle, dark or glow, which is why its key is fixed.
        // The shifted shapes and their blur must also stay inside the given region, x 250 to 380
        // and y 0 to 360.
        q.translate(9, 13);
        strokePath(q, armPath(), 10, argb(0x73000000), Qt::FlatCap);
        fillPath(q, roundRect(332, 4, 360, 38, 4), argb(0x73000000));
        q.translate(headMount);
        q.rotate(30);
        fillPath(q, roundRect(-13, 0, 13, 42, 3), argb(0x73000000));
    });

    // The stem is centred on the pivot's x of 346 and reaches down to its y of 74; its upper end
    // is later hidden by the scale ring.
    const QPainterPath stem = roundRect(342, 34, 350, 74, 0);
    fillPath(p, stem, metalB(stem.boundingRect()));
    const QPainterPath weight = roundRect(332, 4, 360, 32, 4);
    fillPath(p, weight, metalB(weight.boundingRect()));
    strokePath(p, weight, 1.0, outline);
    for (double top : {9.0, 13.0, 17.0, 21.0, 25.0})
        fillPath(p, roundRect(332, top, 360, top + 1, 0), argb(0x38000000));
    const QPainterPath scale = roundRect(332, 30, 360, 39, 2);
    fillPath(p, scale, argb(0xFF17191C));
    strokePath(p, scale, 1.0, argb(0x80000000));
    for (int i = 0; i < 7; ++i) {
        // The seven ticks start at 335 and the last at 335 + 21.6 = 356.6, inside the ring's 332
        // to 360. Ticks 0, 3 and 6 are 5 units tall, the others 3.
        const double x = 335 + 3.6 * i;
        const bool major = i % 3 == 0;
        fillPath(p, roundRect(x, major ? 31 : 32, x + 0.8, major ? 36 : 35, 0), argb(0xCCE9EDF0));
    }

    const struct {
        double width;
        QRgb color;
    } tube[] = {{10.5, 0xFF343A41}, {8.5, 0xFF848C95}, {6.4, 0xFFC3C9CF}, {3.4, 0xFFECEFF2}};
    // Narrower, lighter strokes over the same curve leave the darker ones showing at both edges,
    // which makes the tube look round; the first leaves (10.5 - 8.5) / 2 = 1 unit per side.
    for (const auto& t : tube) strokePath(p, armPath(), t.width, argb(t.color), Qt::RoundCap);
    strokePath(p, armPath().translated(-1.6, -0.4), 1.3, Qt::white, Qt::RoundCap);

    // The collar has its own save and restore so that its 13 degrees do not add to the headshell's
    // 30.
    p.save();
    p.translate(headMount);
    p.rotate(13);
    const QPainterPath collar = roundRect(-6.5, -7, 6.5, 3, 2);
    fillPath(p, collar, metalC(collar.boundingRect()));
    strokePath(p, collar, 1.0, outline);
    p.restore();

    p.translate(headMount);
    p.rotate(30);
    const QPainterPath shell = polygon({{-11, 2}, {11, 2}, {13.5, 41}, {-13.5, 41}});
    fillPath(p, shell, metalC(shell.boundingRect()));
    strokePath(p, shell, 0.8, outline);
    const QPainterPath lift = polygon({{11, 8}, {31, 3.5}, {32, 7.8}, {12.2, 14.5}});
    fillPath(p, lift, metalC(lift.boundingRect()));
    strokePath(p, lift, 0.6, argb(0x4D000000));
    fillDisc(p, QPointF(-6, 10), 1.6, argb(0xFF50565E));
    fillDisc(p, QPointF(6, 10), 1.6, argb(0xFF50565E));
    fillPath(p, roundRect(-9, 17, 9, 38, 2), argb(0xFF15171A));
    const QPainterPath stripe = roundRect(-9, 21, 9, 24, 0);
    // The blurred light goes under the crisp stripe. Its shape is fixed, so the colour is the only
    // variable part of the key.
    if (glow) keptBlurredFill(p, QStringLiteral("djarm/stripe/") + colorKey(a.light), stripe, a.light, 3);
    fillPath(p, stripe, glow ? a.light : argb(0xFF9AA1A9));
    fillPath(p, roundRect(-2, 38, 2, 42, 1), argb(0xFFE9EDF0));
    p.restore();
}

void DjArmPainter::paint(QPainter& p, QSizeF size) const {
    paintInDesign(p, size, [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
