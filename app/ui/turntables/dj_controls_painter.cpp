/*
 * Draws the controls along the plinth's edges in the same 400 by 400 design space: lamp, start
 * switch, knob, then the pitch scale with its slot and fader. paint builds a key from the finish,
 * the flags and two accent colours and passes draw to a design layer. Later shapes cover earlier
 * ones, so the order of the calls decides what stays visible.
 */
#include "ui/turntables/dj_controls_painter.h"

#include <QPainter>

#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/dj_finish_colors.h"

namespace orlun {

void DjControlsPainter::draw(QPainter& p) const {
    const DjFinishColors fin = DjFinishColors::of(finish);
    const Acc a = acc(dark);
    const QColor slot = argb(fin.dark ? 0xFF0B0C0E : 0xFFB9BFC6);
    const QColor lamp = glow ? a.light : argb(fin.dark ? 0xFF3B3F46 : 0xFF9AA1A9);
    const QColor outline = argb(0x59000000);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF lampAt(30, 30);
    fillDisc(p, lampAt, 5, metalA(circleBox(lampAt, 5)));
    strokeCircle(p, lampAt, 5, 1.0, outline);
    // Both halos go under the lamp disc that follows, the wide base-coloured one first and the
    // tighter light one over it.
    if (glow) {
        blurredDisc(p, lampAt, 2.2, withAlpha(a.base, 0.7), 16 / 2.0);
        blurredDisc(p, lampAt, 2.2, a.light, 6 / 2.0);
    }
    fillDisc(p, lampAt, 2.2, lamp);

    fillPath(p, roundRect(376, 108, 383, 142, 3.5), slot);
    const QPainterPath lever = roundRect(371, 112, 388, 123, 3);
    fillPath(p, lever, metalA(lever.boundingRect()));
    strokePath(p, lever, 1.0, outline);

    const QPointF knob(368, 268);
    fillDisc(p, knob, 9, slot);
    fillDisc(p, knob, 6, metalA(circleBox(knob, 6)));
    // The pointer is 14 long, so it passes the metal disc of diameter 12 by 1 at both ends but
    // stays within the outer disc of 18.
    fillPath(p, roundRect(361, 266.6, 375, 269.4, 1.4), argb(0xFF2A2E34));

    const QColor tick = withAlpha(argb(fin.dark ? 0xFF8F97A2 : 0xFF5D6570), 0.7);
    // Thirteen marks run from 214 to 364. The middle one, i = 6, starts at 289 and is longer; slot
    // and fader are painted over it, so it shows just between x = 366 and 370.
    for (int i = 0; i < 13; ++i) {
        const double top = 214 + 12.5 * i;
        const double x1 = i == 6 ? 366 : 369;
        const double x2 = i == 6 ? 392 : 375;
        fillPath(p, roundRect(x1, top, x2, top + 1.2, 0), tick);
    }
    fillPath(p, roundRect(380, 208, 388, 374, 4), argb(0xFF07080A));
    // Spans 281 to 299 around y = 290, level with the middle mark. The position is constant, as no
    // pitch value enters the drawing.
    const QPainterPath fader = roundRect(370, 281, 398, 299, 3);
    fillPath(p, fader, metalA(fader.boundingRect()));
    strokePath(p, fader, 1.0, argb(0x66000000));
    fillPath(p, roundRect(372, 289.4, 396, 290.8, 0), argb(0xFF2A2E34));
    p.restore();
}

void DjControlsPainter::paint(QPainter& p, QSizeF size) const {
    const Acc a = acc(dark);
    const QString key = QStringLiteral("djcontrols/%1/%2/%3/").arg(int(finish)).arg(glow).arg(dark) +
                        colorKey(a.base) + colorKey(a.light);
    paintDesignLayer(p, size, key, QRectF(0, 0, 400, 400), [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
