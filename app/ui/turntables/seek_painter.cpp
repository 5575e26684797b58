#include "ui/turntables/seek_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/turntables/body_paint.h"
#include "ui/turntables/seek_colors.h"

namespace orlun {

double SeekPainter::knobX(double width) const noexcept {
    const double a = std::clamp(fraction, 0.0, 1.0) * width;
    return std::clamp(a, knobRadius, std::max(knobRadius, width - knobRadius));
}

void SeekPainter::paint(QPainter& p, QSizeF size) const {
    const double w = size.width();
    const double cy = size.height() / 2;
    const double a = std::clamp(fraction, 0.0, 1.0) * w;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillPath(p, roundRect(0, cy - 2.5, w, cy + 2.5, 3), track);

    if (a > 0) {
        p.save();
        p.setClipPath(roundRect(0, cy - 3, a, cy + 3, 3), Qt::IntersectClip);
        const QList<QColor> liquid = seekLiquidColors(dark, tint);
        QLinearGradient fill(a - sheenSpan, 0, a, 0);
        fill.setColorAt(0, liquid[0]);
        fill.setColorAt(0.6, liquid[1]);
        fill.setColorAt(1, liquid[2]);
        p.fillRect(QRectF(0, cy - 3, a, 6), fill);
        QLinearGradient hi(a - sheenSpan, 0, a, 0);
        hi.setColorAt(0, QColor::fromRgba(0x26FFFFFF));
        hi.setColorAt(1, QColor::fromRgba(0x8CFFFFFF));
        p.fillRect(QRectF(QPointF(0, cy - 2.1), QPointF(a, cy - 1)), hi);
        if (level > 0) {
            const double span = std::min(a, sheenSpan);
            const double x = a - span + span * phase;
            QLinearGradient sheen(x - 18, 0, x + 18, 0);
            sheen.setColorAt(0, QColor(255, 255, 255, 0));
            sheen.setColorAt(0.5, withAlpha(Qt::white, level * std::min(phase / 0.06, 1.0)));
            sheen.setColorAt(1, QColor(255, 255, 255, 0));
            p.fillRect(QRectF(QPointF(x - 18, cy - 3), QPointF(x + 18, cy + 3)), sheen);
        }
        p.restore();
    }

    const QPointF knob(knobX(w), cy);
    const QList<QColor> k = seekKnobColors(dark, tint);
    if (dark) {
        blurredDisc(p, knob, knobRadius, k[0], 6);
        const QRectF box = circleBox(knob, knobRadius);
        QLinearGradient g(box.center() + QPointF(-0.34 * 9, -0.94 * 9),
                          box.center() + QPointF(0.34 * 9, 0.94 * 9));
        g.setColorAt(0, k[1]);
        g.setColorAt(1, k[2]);
        fillDisc(p, knob, knobRadius, g);
    } else {
        blurredDisc(p, knob + QPointF(0, 1), knobRadius, k[0], 1.5);
        fillDisc(p, knob, knobRadius, k[1]);
    }
    p.restore();
}

}  // namespace orlun
