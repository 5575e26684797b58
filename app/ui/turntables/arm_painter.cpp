/*
 * Draws the tone arm in fixed design coordinates, back to front: shadow, counterweight, tube,
 * headshell, cartridge, finger lift and last the pivot, which covers the tube's upper end. The
 * painter is moved to the pivot and turned, so the arm's parts are given relative to it with y
 * running down the tube. Blurred parts and the pivot go through kept pictures with string keys,
 * while the sharp parts are filled anew at each draw. stylusAt() repeats the same transform to
 * tell where the needle is, so the two must change together.
 */
#include "ui/turntables/arm_painter.h"

#include <QPainter>
#include <QTransform>

#include "ui/nowplaying/layer_paint.h"
#include "ui/nowplaying/sweep_gradient.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/kept_blur.h"

namespace orlun {

namespace {

// A rectangle with top corners of radius `top` and bottom corners of radius `bottom`.
QPainterPath capsule(const QRectF& r, double top, double bottom) {
    // Runs clockwise from the top left, each arc starting where the line before it ends. The two
    // radii on a side must fit the height and twice each radius the width: the 27 x 30 headshell
    // with 7 and 4 does.
    QPainterPath path;
    path.moveTo(r.left() + top, r.top());
    path.lineTo(r.right() - top, r.top());
    path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0,
               -90);
    path.lineTo(r.left() + bottom, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(r.left(), r.top() + top);
    path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

void drawPivot(QPainter& p, bool dark, bool glow, const QColor& halo) {
    const QPointF c = ArmPainter::pivot;
    // The dark variant is finished inside this block and returns. Only it reads glow and halo; the
    // light one below ignores both.
    if (dark) {
        if (glow) blurredDisc(p, c, 23, withAlpha(halo, 89.0 / 255), 6);
        blurredDisc(p, QPointF(350, 70), 23, argb(0x80000000), 7);
        fillDisc(p, c, 23,
                 conicAt({0xFF6B737D, 0xFFFFFFFF, 0xFFAAB2BB, 0xFF5D646D, 0xFFE9EDF1, 0xFF7D858F,
                          0xFF6B737D},
                         c, 210, 23));
        const QRectF cap = circleBox(c, 19);
        fillDisc(p, c, 19,
                 radialIn(cap, -0.2, -0.36, 19,
                          stopsOf({{0, 0xFF4A5361}, {0.45, 0xFF262D38}, {1.0, 0xFF0D1117}})));
        insetShadow(p, rrectPath(cap, 19), argb(0x99000000), QPointF(0, 2), 4);
        if (glow) blurredDisc(p, c, 6, argb(0x99A0D7FF), 3);
        fillDisc(p, c, 6,
                 radialIn(circleBox(c, 6), -0.3, -0.4, 6,
                          stopsOf({{0, 0xFFFFFFFF}, {0.5, 0xFFC9CFD7}, {1.0, 0xFF7E8792}})));
        return;
    }
    blurredDisc(p, QPointF(350, 70), 24, argb(0x593C5096), 8);
    blurredDisc(p, QPointF(350, 64), 24, argb(0x33000000), 1.5);
    fillDisc(p, c, 24,
             conicAt({0xFF8A929C, 0xFFFFFFFF, 0xFFB9C0C8, 0xFF7B838D, 0xFFF1F3F6, 0xFF9AA2AC,
                      0xFF8A929C},
                     c, 210, 24));
    const QRectF cap = circleBox(c, 20);
    fillDisc(p, c, 20,
             conicAt({0xFFD3D8DE, 0xFFF6F7F9, 0xFFB4BBC3, 0xFFE9ECEF, 0xFFC4CAD1, 0xFFFAFBFC,
                      0xFFD3D8DE},
                     c, 0, 20));
    // A white highlight that fades to nothing at 0.45 of the gradient, leaving the brushed sweep
    // below visible further out.
    fillDisc(p, c, 20, radialIn(cap, -0.24, -0.4, 20, stopsOf({{0, 0xE6FFFFFF}, {0.45, 0x00FFFFFF}})));
    insetShadow(p, rrectPath(cap, 20), argb(0x40000000), QPointF(0, 1), 3);
    fillDisc(p, QPointF(350, 63), 6, argb(0xCCFFFFFF));
    fillDisc(p, c, 6,
             radialIn(circleBox(c, 6), -0.3, -0.4, 6,
                      stopsOf({{0, 0xFF8D96A1}, {0.7, 0xFF2F353D}})));
}

}  // namespace

QPointF ArmPainter::stylusAt(double angle) noexcept {
    QTransform t;
    t.translate(pivot.x(), pivot.y());
    // draw() turns by the angle and then by the tilt about the same origin, so the sum of both
    // gives the same place.
    t.rotate(angle + tubeTilt);
    return t.map(stylus);
}

void ArmPainter::draw(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // From here to the last restore the origin is the pivot, and everything turns with the arm.
    p.translate(pivot);
    p.rotate(angle);

    // The arm's shadow, cast down and to the right. The blurred parts turn with the arm:
    // each is blurred once and its turned copy drawn.
    p.save();
    // The offset is applied after the turn, so it swings with the arm instead of staying fixed on
    // the screen.
    p.translate(8, 12);
    p.rotate(tubeTilt);
    QPainterPath shadow = roundRect(-5, 0, 6, 214, 6);
    shadow.addPath(roundRect(-13, 194, 14, 238, 8));
    keptBlurredFill(p, QStringLiteral("stdarm/shadow"), shadow, argb(0x6B0B1020), 5);
    p.restore();

    // Counterweight.
    if (dark) {
        // The counterweight's own 12 x 50 outline moved by (2, 4). Each variant has its own key
        // because colour and blur differ; sharing one would mix up their pictures.
        keptBlurredFill(p, QStringLiteral("stdarm/weight/dark"), roundRect(-4, -50, 8, 0, 6),
                        argb(0x4078BEFF), 4);
    } else {
        keptBlurredFill(p, QStringLiteral("stdarm/weight/light"), roundRect(-4, -50, 8, 0, 6),
                        argb(0x403C5096), 3);
    }
    const QRectF weight(QPointF(-6, -54), QPointF(6, -4));
    fillPath(p, roundRect(-6, -54, 6, -4, 6),
             horizontalOver(weight, stopsOf({{0, dark ? 0xFF4B525B : 0xFF5B626B},
                                             {0.18, 0xFFA3ABB5},
                                             {0.36, 0xFFFFFFFF},
                                             {0.48, 0xFFDFE3E8},
                                             {0.7, 0xFF8A929C},
                                             {0.86, 0xFFEEF1F4},
                                             {1.0, 0xFF5B626B}})));

    // Tube, headshell and cartridge.
    p.rotate(tubeTilt);
    // The tilt now applies to the tube and all that follows on it; the counterweight above was
    // drawn without it.
    const QRectF tube(QPointF(-4, 0), QPointF(4, 214));
    fillPath(p, roundRect(-4, 0, 4, 214, 6),
             horizontalOver(tube, stopsOf({{0, 0xFF3F464F},
                                           {0.12, 0xFF8F98A2},
                                           {0.26, 0xFFF2F4F7},
                                           {0.31, 0xFFFFFFFF},
                                           {0.42, 0xFFC9CFD6},
                                           {0.58, 0xFF7F8791},
                                           {0.72, 0xFFB8BFC7},
                                           {0.84, 0xFFF4F6F8},
                                           {0.94, 0xFF6A727C},
                                           {1.0, 0xFF434A52}})));
    p.setPen(QPen(argb(0x26000000), 1.0));
    p.drawLine(QPointF(4, 0), QPointF(4, 214));
    // A thin gloss left of the tube's middle that fades out towards y 194, just where the
    // headshell begins at 192.
    const QRectF streak(QPointF(-1.4, 4), QPointF(0.2, 194));
    keptBlurredFill(
        p, QStringLiteral("stdarm/streak"), roundRect(-1.4, 4, 0.2, 194, 1),
        verticalOver(streak, stopsOf({{0, 0xF2FFFFFF}, {0.7, 0x66FFFFFF}, {1.0, 0x00FFFFFF}})), 0.3);
    // The headshell's soft shadow, its outline lowered by 2, so it must be painted before the
    // shell itself.
    keptBlurredFill(p, QStringLiteral("stdarm/shell"), roundRect(-12, 194, 15, 224, 7),
                    argb(0x4D000000), 1.5);
    const QRectF shell(QPointF(-12, 192), QPointF(15, 222));
    fillPath(p, capsule(shell, 7, 4),
             horizontalOver(shell, stopsOf({{0, 0xFF4B525B},
                                            {0.16, 0xFFA7AFB8},
                                            {0.34, 0xFFFFFFFF},
                                            {0.46, 0xFFD9DEE3},
                                            {0.66, 0xFF8A929C},
                                            {0.84, 0xFFE8ECEF},
                                            {1.0, 0xFF5B626B}})));
    const QRectF cart(QPointF(-9, 220), QPointF(12, 234));
    fillPath(p, capsule(cart, 3, 6), verticalOver(cart, stopsOf({{0, 0xFF2B2F35}, {1, 0xFF121417}})));
    p.setPen(QPen(argb(0x26FFFFFF), 1.0));
    // A faint light edge along the top of the cartridge, half a unit inside it and one unit short
    // of each side.
    p.drawLine(QPointF(-8, 220.5), QPointF(11, 220.5));
    p.save();
    // The small lift sits to the right of the headshell with a turn of its own, held in a separate
    // save and restore.
    p.translate(20, 202);
    p.rotate(-20);
    const QRectF lift(QPointF(-7, -2), QPointF(7, 2));
    fillPath(p, roundRect(-7, -2, 7, 2, 2),
             verticalOver(lift, stopsOf({{0, 0xFFFFFFFF}, {1, 0xFF9AA2AC}})));
    p.restore();
    p.restore();

    // The pivot does not turn: one cached picture per variant.
    const QString key = QStringLiteral("stdpivot/%1/%2/").arg(dark).arg(dark && glow) +
                        colorKey(halo);
    // The box has radius 24 + 24 + 4 = 52: the largest disc, three times the widest blur, and 4
    // for the shadow centred at y 70 rather than 66. Both reach y 118, so a larger blur or offset
    // needs a larger box. The key counts glow only when dark, as the light picture does not depend
    // on it.
    paintCachedLayer(p, key, circleBox(QPointF(350, 66), 24 + 3 * 8 + 4), [this](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        drawPivot(q, dark, glow, halo);
    });
}

void ArmPainter::paint(QPainter& p, QSizeF size) const {
    paintInDesign(p, size, [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
