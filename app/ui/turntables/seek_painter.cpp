/*
 * Paints a seek line in a fixed order: track and fill, then the moving sheen clipped to the fill,
 * then the knob on top. Positions all derive from the fraction clamped to the bar, so the parts
 * stay aligned. paint draws everything directly, while paintKept hands the knob to a StillLayer
 * under a key made of its inputs. SheenRect also tells callers which area to repaint, so it must
 * match what paintSheen draws.
 */
#include "ui/turntables/seek_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/turntables/body_paint.h"
#include "ui/turntables/seek_colors.h"
#include "ui/turntables/still_layer.h"

namespace orlun {

double SeekPainter::knobX(double width) const noexcept {
    const double a = std::clamp(fraction, 0.0, 1.0) * width;
    // Keeps the whole disc inside: at width 200 its centre runs from 9 to 191. The inner max keeps
    // the bounds in order when the bar is narrower than the knob, as std::clamp requires.
    return std::clamp(a, knobRadius, std::max(knobRadius, width - knobRadius));
}

QRectF SeekPainter::sheenRect(QSizeF size) const noexcept {
    const double a = std::clamp(fraction, 0.0, 1.0) * size.width();
    if (a <= 0 || level <= 0) return {};
    const double cy = size.height() / 2;
    // A short fill is crossed in full, a long one only over its last 260 units. With a = 100 and
    // phase 0.5 the centre is at 50 and the strip covers 32 to 68.
    const double span = std::min(a, sheenSpan);
    const double x = a - span + span * phase;
    // Cut to the fill, because the band reaches 18 units past its centre on both sides.
    return QRectF(QPointF(x - 18, cy - 3), QPointF(x + 18, cy + 3)).intersected(QRectF(0, cy - 3, a, 6));
}

QRectF SeekPainter::knobArea(QSizeF size) const noexcept {
    // The disc with its glow (three sigmas of 6) or its shadow, and the pixel the blur's
    // layer snaps to.
    return circleBox(QPointF(knobX(size.width()), size.height() / 2), knobRadius + 3 * 6 + 2);
}

void SeekPainter::paintUnder(QPainter& p, QSizeF size) const {
    const double w = size.width();
    const double cy = size.height() / 2;
    const double a = std::clamp(fraction, 0.0, 1.0) * w;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillPath(p, roundRect(0, cy - 2.5, w, cy + 2.5, 3), track);
    if (a > 0) {
        // The clip rounds the ends of both the fill and the highlight, which are plain rectangles;
        // restore removes it again.
        p.setClipPath(roundRect(0, cy - 3, a, cy + 3, 3), Qt::IntersectClip);
        const QList<QColor> liquid = seekLiquidColors(dark, tint);
        // The gradient is tied to the fill's end, so the bright part travels with the knob. Left
        // of its start the first colour simply continues.
        QLinearGradient fill(a - sheenSpan, 0, a, 0);
        fill.setColorAt(0, liquid[0]);
        fill.setColorAt(0.6, liquid[1]);
        fill.setColorAt(1, liquid[2]);
        p.fillRect(QRectF(0, cy - 3, a, 6), fill);
        QLinearGradient hi(a - sheenSpan, 0, a, 0);
        hi.setColorAt(0, QColor::fromRgba(0x26FFFFFF));
        hi.setColorAt(1, QColor::fromRgba(0x8CFFFFFF));
        p.fillRect(QRectF(QPointF(0, cy - 2.1), QPointF(a, cy - 1)), hi);
    }
    p.restore();
}

void SeekPainter::paintSheen(QPainter& p, QSizeF size) const {
    const QRectF r = sheenRect(size);
    if (r.isEmpty()) return;
    const double cy = size.height() / 2;
    const double a = std::clamp(fraction, 0.0, 1.0) * size.width();
    const double span = std::min(a, sheenSpan);
    // The same position as in sheenRect; if the two drift apart, partial repaints leave traces.
    const double x = a - span + span * phase;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(roundRect(0, cy - 3, a, cy + 3, 3), Qt::IntersectClip);
    QLinearGradient sheen(x - 18, 0, x + 18, 0);
    sheen.setColorAt(0, QColor(255, 255, 255, 0));
    // The sheen fades in over the first 6 % of its path, at phase 0.03 to half its level, so its
    // jump back to the start does not pop.
    sheen.setColorAt(0.5, withAlpha(Qt::white, level * std::min(phase / 0.06, 1.0)));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(QPointF(x - 18, cy - 3), QPointF(x + 18, cy + 3)), sheen);
    p.restore();
}

void SeekPainter::paintKnob(QPainter& p, QSizeF size) const {
    const QPointF knob(knobX(size.width()), size.height() / 2);
    const QList<QColor> k = seekKnobColors(dark, tint);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (dark) {
        blurredDisc(p, knob, knobRadius, k[0], 6);
        const QRectF box = circleBox(knob, knobRadius);
        // The axis runs through the centre from the upper left to the lower right, steeply, with a
        // half length of about the radius 9.
        QLinearGradient g(box.center() + QPointF(-0.34 * 9, -0.94 * 9),
                          box.center() + QPointF(0.34 * 9, 0.94 * 9));
        g.setColorAt(0, k[1]);
        g.setColorAt(1, k[2]);
        fillDisc(p, knob, knobRadius, g);
    } else {
        // The light theme's shadow sits one unit lower and is blurred far less than the dark
        // theme's glow.
        blurredDisc(p, knob + QPointF(0, 1), knobRadius, k[0], 1.5);
        fillDisc(p, knob, knobRadius, k[1]);
    }
    p.restore();
}

void SeekPainter::paint(QPainter& p, QSizeF size) const {
    paintUnder(p, size);
    paintSheen(p, size);
    paintKnob(p, size);
}

void SeekPainter::paintKept(QPainter& p, QSizeF size, StillLayer& knob) const {
    // The track and the fill are a few plain fills, drawn directly: a second kept picture
    // under the knob's would round the pixels they share twice.
    paintUnder(p, size);
    paintSheen(p, size);
    // Everything the knob is drawn from besides the painter's transform.
    const QByteArray key = QByteArray::number(knobX(size.width()), 'g', 17) + char('0' + dark) + '/' +
                           (tint ? QByteArray::number(quint64(tint->rgba64()), 16) : QByteArray("-")) + '/' +
                           QByteArray::number(size.height(), 'g', 17);
    knob.paint(p, knobArea(size), key, [&](QPainter& q) { paintKnob(q, size); });
}

}  // namespace orlun
