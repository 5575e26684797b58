/*
 * Draws the fixed base of the DJ player in a 400 by 400 design space, from back to front: plinth,
 * platter, mat, strobe dots. paint hands draw to a design layer under a key made of the finish,
 * the two flags and the accent colours. strobeDot places the dots for both the blurred halo and
 * the sharp pass, so the two stay aligned.
 */
#include "ui/turntables/dj_base_painter.h"

#include <QPainter>
#include <cmath>

#include "ui/nowplaying/layer_paint.h"
#include "ui/nowplaying/sweep_gradient.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/dj_finish_colors.h"

namespace orlun {

namespace {
constexpr int strobeCount[2] = {100, 96};
constexpr double strobeRadius[2] = {171.5, 166};
}  // namespace

// Repeats the loop that draw uses for its brushing lines, so start, limit and step must change in
// both. From 4.5 to 394.5 in steps of 3 it counts 131.
int DjBasePainter::hairlines() noexcept {
    int n = 0;
    for (double x = 4.5; x < 396; x += 3) ++n;
    return n;
}

QPointF DjBasePainter::strobeDot(int row, int j) noexcept {
    const int r = std::clamp(row, 0, 1);
    const double a = double(j) / strobeCount[r] * 2 * M_PI + 0.03 * r;
    return recordCentre + QPointF(std::cos(a), std::sin(a)) * strobeRadius[r];
}

void DjBasePainter::draw(QPainter& p) const {
    const DjFinishColors fin = DjFinishColors::of(finish);
    const Acc a = acc(dark);
    const QRectF plinth(4, 4, 392, 392);
    const QPainterPath s = rrectPath(plinth, 16);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    dropShadow(p, s, withAlpha(Qt::black, fin.dark ? 0.5 : 0.25), QPointF(0, 30), 60);
    fillPath(p, s, lin160({argb(fin.plinth[0]), argb(fin.plinth[1]), argb(fin.plinth[2])},
                          {0, 0.55, 1}));
    // This inner save and its restore confine the clip to the hairlines; the platter work further
    // down must not inherit it.
    p.save();
    p.setClipPath(s, Qt::IntersectClip);
    p.setPen(QPen(argb(fin.hairline), 1.0));
    for (double x = 4.5; x < 396; x += 3) p.drawLine(QPointF(x, 4), QPointF(x, 396));
    p.restore();
    insetShadow(p, s, withAlpha(Qt::white, fin.dark ? 0.12 : 0.9), QPointF(0, 1), 0);
    insetShadow(p, s, withAlpha(Qt::black, fin.dark ? 0.4 : 0.08), QPointF(0, -8), 20);
    strokePath(p, rrectPath(plinth.adjusted(0.5, 0.5, -0.5, -0.5), 15.5), 1.0, argb(fin.edge));

    blurredDisc(p, QPointF(180, 212), 176, argb(0x73000000), blurSigma(16));
    fillDisc(p, recordCentre, 176,
             conicAt({0xFF8E959D, 0xFFF4F6F8, 0xFFAAB1B8, 0xFF6F767E, 0xFFE3E7EA, 0xFF9AA1A8,
                      0xFFF7F8F9, 0xFF8E959D},
                     recordCentre, 20, 176));
    strokeCircle(p, recordCentre, 175.5, 1.0, argb(0x40000000));
    strokeCircle(p, recordCentre, 175, 1.0, argb(0x59000000));
    // The mat ends at 163.4 and the inner dots start at 166 - 1.6 = 164.4, so both rows lie on
    // bare metal.
    fillDisc(p, recordCentre, 163.4, argb(0xFF18191C));

    if (glow) {
        // Every dot's halo in one blurred layer.
        const QRectF ring = circleBox(recordCentre, 174);
        // The ring box of radius 174 encloses the outer dots, which reach 171.5 + 1.6 = 173.1.
        // Larger dots or a wider row need a larger box.
        paintBlurred(p, ring, blurSigma(5), [&](QPainter& q) {
            q.setRenderHint(QPainter::Antialiasing);
            for (int r = 0; r < 2; ++r)
                for (int j = 0; j < strobeCount[r]; ++j)
                    fillDisc(q, strobeDot(r, j), 1.6, withAlpha(a.base, 0.9));
        });
    }
    const QColor dot = glow ? a.light : argb(0xFF3A3F46);
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < strobeCount[r]; ++j) fillDisc(p, strobeDot(r, j), 1.6, dot);
    strokeCircle(p, recordCentre, 161, 1.0, withAlpha(glow ? a.base : argb(0xFF2C2F34), 0.5));
    p.restore();
}

void DjBasePainter::paint(QPainter& p, QSizeF size) const {
    const Acc a = acc(dark);
    const QString key = QStringLiteral("djbase/%1/%2/%3/").arg(int(finish)).arg(glow).arg(dark) +
                        colorKey(a.base) + colorKey(a.light);
    // The layer extends 100 past the design square, and 130 below it, to hold the plinth's shadow,
    // which is shifted down by 30.
    paintDesignLayer(p, size, key, QRectF(-100, -100, 600, 630), [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
