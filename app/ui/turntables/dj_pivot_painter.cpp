/*
 * Draws the arm's pivot assembly from the bottom up: well, collar with its scale, cap, spindle,
 * and finally the small separate knob. The centre comes from DjArmPainter, so arm and pivot share
 * one point and a change there moves both. paint passes draw to a design layer that covers just
 * the region around the pivot.
 */
#include "ui/turntables/dj_pivot_painter.h"

#include <QPainter>
#include <cmath>

#include "ui/nowplaying/sweep_gradient.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/dj_arm_painter.h"
#include "ui/turntables/dj_finish_colors.h"

namespace orlun {

void DjPivotPainter::draw(QPainter& p) const {
    const DjFinishColors fin = DjFinishColors::of(finish);
    const Acc a = acc(dark);
    const QPointF q = DjArmPainter::pivot;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF well = circleBox(q, 33);
    fillDisc(p, q, 33, argb(fin.dark ? 0xFF0B0C0E : 0xFF9AA1A9));
    // The inner shadow must follow the fill of the well, which would otherwise hide it.
    insetShadow(p, rrectPath(well, 33), argb(0x99000000), QPointF(0, 2), 4);
    blurredDisc(p, QPointF(346, 82), 30, argb(0x66000000), 8);
    fillDisc(p, q, 30,
             conicAt({0xFF6F777F, 0xFFFFFFFF, 0xFFB6BDC4, 0xFF5F666E, 0xFFEEF1F3, 0xFF8E959D,
                      0xFF6F777F},
                     q, 200, 30));
    // Marks stand 15 degrees apart. Those with i = 0, 6, 12 and 18 fall on the quarter turns and
    // start nearer the centre, at 24 instead of 25.5; both kinds end at 29, just inside the
    // collar's radius of 30.
    for (int i = 0; i < 24; ++i) {
        const double ang = i / 24.0 * 2 * M_PI;
        const QPointF dir(std::cos(ang), std::sin(ang));
        const bool major = i % 6 == 0;
        p.setPen(QPen(argb(0xFF2A2E34), major ? 1.2 : 0.7));
        p.drawLine(q + dir * (major ? 24 : 25.5), q + dir * 29);
    }
    const QRectF cap = circleBox(q, 18);
    fillDisc(p, q, 18,
             radialIn(cap, -0.24, -0.4, 18, stopsOf({{0, 0xFF5A626C}, {0.7, 0xFF23272D}})));
    insetShadow(p, rrectPath(cap, 18), argb(0x99000000), QPointF(0, 2), 4);
    strokeCircle(p, q, 18.5, 1.0, argb(0x26FFFFFF));
    // Painted before the spindle of the same radius, so just the blur that spreads past radius 7
    // remains visible.
    if (glow) blurredDisc(p, q, 7, withAlpha(a.base, 0.7), 6);
    fillDisc(p, q, 7,
             radialIn(circleBox(q, 7), -0.3, -0.4, 7,
                      stopsOf({{0, 0xFFFFFFFF}, {0.5, 0xFFC9CFD7}, {1.0, 0xFF7E8792}})));

    blurredDisc(p, QPointF(311, 25), 11, argb(0x66000000), 2);
    fillDisc(p, QPointF(311, 23), 11,
             conicAt({0xFF7D858F, 0xFFF4F6F8, 0xFFA9B0B7, 0xFF6F777F, 0xFFE6E9EC, 0xFF7D858F},
                     QPointF(311, 23), 0, 11));
    fillPath(p, roundRect(310, 14, 312, 22, 1), argb(0xFF2A2E34));
    p.restore();
}

void DjPivotPainter::paint(QPainter& p, QSizeF size) const {
    const Acc a = acc(dark);
    // Holds the base accent but not the light one, because draw reads a.base alone. Another input
    // to draw has to join the key.
    const QString key = QStringLiteral("djpivot/%1/%2/%3/").arg(int(finish)).arg(glow).arg(dark) +
                        colorKey(a.base);
    paintDesignLayer(p, size, key, QRectF(270, 0, 140, 150), [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
