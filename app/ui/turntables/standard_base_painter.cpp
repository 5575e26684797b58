/*
 * Paints the base in 400 x 400 design units. paint() wraps draw() in a layer cached under a key,
 * so whatever draw() depends on has to be part of that key, or an outdated picture would stay on
 * screen.
 */
#include "ui/turntables/standard_base_painter.h"

#include <QPainter>

#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"

namespace orlun {

void StandardBasePainter::draw(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plinth(4, 4, 392, 392);
    const QPainterPath s = rrectPath(plinth, 46);
    const StdBodyColors row = colorsOf(body, dark);
    const QList<QColor> colors = {argb(row.colors[0]), argb(row.colors[1]), argb(row.colors[2])};
    // Inset by half the stroke's width, with the radius reduced alike from 46 to 45.5, so the
    // 1-unit rim ends exactly on the plinth's edge.
    const QPainterPath rim = rrectPath(plinth.adjusted(0.5, 0.5, -0.5, -0.5), 45.5);
    // The body decides the shading, not the interface: a red body takes this branch in a light
    // interface too.
    if (row.darkBody) {
        dropShadow(p, s, argb(0x80000000), QPointF(0, 30), 60);
        fillPath(p, s, lin160(colors, {0, 0.5, 1}));
        insetShadow(p, s, argb(0x2E96C8FF), QPointF(0, 1), 0);
        insetShadow(p, s, argb(0x59000000), QPointF(0, -10), 24);
        strokePath(p, rim, 1.0, argb(0x2E78B4FF));
        paintPlatter(p, argb(0xB3000000), {}, 8);
    } else {
        dropShadow(p, s, argb(0x383C5096), QPointF(0, 30), 60);
        dropShadow(p, s, argb(0x1A3C5096), QPointF(0, 6), 14);
        fillPath(p, s, lin160(colors, {0, 0.45, 1}));
        insetShadow(p, s, argb(0xFFFFFFFF), QPointF(0, 2), 0);
        insetShadow(p, s, argb(0x143C5096), QPointF(0, -10), 24);
        strokePath(p, rim, 1.0, argb(0xE6FFFFFF));
        paintPlatter(p, argb(0x8C000000), {BoxShadow{argb(0x403C5096), QPointF(0, 3), 10, 0}},
                     6);
    }
    if (glow) paintGlowRing(p, dark, playing);
    p.restore();
}

void StandardBasePainter::paint(QPainter& p, QSizeF size) const {
    const Acc a = acc(dark);
    // The accent colours join the key because they can change while the fields stay equal. In the
    // area below, the shadow's shape ends at 396 + 30 = 426, leaving 104 units down to 530 for its
    // blur.
    const QString key = QStringLiteral("stdbase/%1/%2/%3/%4/%5")
                            .arg(dark)
                            .arg(glow)
                            .arg(playing)
                            .arg(int(body))
                            .arg(colorKey(a.base) + colorKey(a.light));
    // The plinth's drop shadow (offset 30, sigma 30) and the glow ring's halo reach out.
    paintDesignLayer(p, size, key, QRectF(-100, -100, 600, 630),
                     [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
