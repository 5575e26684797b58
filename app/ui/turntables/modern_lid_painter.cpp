/*
 * Paints the lid from back to front in design coordinates: shadows, coloured shell, rim light,
 * label window, display panel, then the small controls. The shell is a path with a round hole, so
 * the record's label stays visible through the glass. Openness affects only the shadows, and the
 * body colour only the shell gradient and one ring around the window.
 */
#include "ui/turntables/modern_lid_painter.h"

#include <QPainter>
#include <cmath>

#include "ui/nowplaying/layer_paint.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/modern_body_colors.h"
#include "ui/turntables/modern_geometry.h"

namespace orlun {

namespace {

constexpr QPointF windowCentre{180, 206};

// Qt's arc angle (counter-clockwise from three o'clock, y up) of a point on a circle.
double arcAngle(QPointF c, QPointF at) {
    return std::atan2(-(at.y() - c.y()), at.x() - c.x()) * 180.0 / M_PI;
}

}  // namespace

void ModernLidPainter::draw(QPainter& p) const {
    const ModernBodyColors b = ModernBodyColors::of(body);
    // The field is public and may hold any number, while the shadow strength and the cache test
    // below rely on 0 to 1.
    const double a = std::clamp(openness, 0.0, 1.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    const QPainterPath outline = stad(206, 70);
    QPainterPath lid = outline;
    lid.addEllipse(windowCentre, 62, 62);
    // With the odd-even rule the ellipse inside the outline becomes a hole, for the fill and for
    // the path the shadows are cast from.
    lid.setFillRule(Qt::OddEvenFill);

    // The shadows are soft: at rest (closed or fully open) they come from the layer cache;
    // while the lid moves they are drawn for each frame without filling the cache.
    const QRectF reach = outline.boundingRect().adjusted(-16 - 3 * 11, -3 * 11, 3 * 11, 30 + 3 * 11);
    // The cached area must hold both shadows at full opening. The outline spans (110, 136) to
    // (710, 276), so the area runs from (61, 103) to (743, 339), with extra room to the left and
    // below where the second shadow goes.
    auto shadows = [&](QPainter& q) {
        dropShadow(q, lid, argb(0x52000000), QPointF(0, 8), 10);
        if (a > 0) dropShadow(q, lid, withAlpha(Qt::black, 0.45 * a), QPointF(-16 * a, 30 * a), 22);
    };
    // Exact comparison is enough because clamping yields exactly 0 or 1 at the ends. That leaves
    // two cache entries, shared by all bodies since the shadow does not depend on colour.
    if (a == 0 || a == 1) {
        paintCachedLayer(p, QStringLiteral("modernlidshadow/%1").arg(a), reach, shadows);
    } else {
        shadows(p);
    }
    fillPath(p, lid,
             verticalOver(outline.boundingRect(),
                          stopsOf({{0, b.light}, {0.42, b.main}, {1.0, b.shade}})));
    // A radius of 68.5 with a 2.5 pen covers 67.25 to 69.75, so the light stays just inside the
    // edge at 70.
    const QPainterPath rim = stad(206, 68.5);
    p.setPen(QPen(QBrush(verticalOver(rim.boundingRect(),
                                      stopsOf({{0, 0xD9FFFFFF}, {0.3, 0x00FFFFFF}}))),
                  2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rim);

    // The window over the label.
    strokeCircle(p, windowCentre, 62.875, 3.75, argb(0xFF15171B));
    // A dark ring would be lost on the black body, so that one gets a faint white ring.
    strokeCircle(p, windowCentre, 66, 1.2,
                 argb(body == ModernBody::black ? 0x1FFFFFFF : 0x2E000000));
    const QRectF glass = circleBox(windowCentre, 62);
    fillDisc(p, windowCentre, 62,
             radialIn(glass, -0.2, -0.4, 0.8 * 124,
                      stopsOf({{0, 0x1AFFFFFF}, {0.6, 0x0D141820}, {1.0, 0x400A0C10}})));
    const QRectF arcBox = circleBox(windowCentre, 57);
    // Only the direction of the two points counts; the radius of 57 comes from the box. The angles
    // are about 139.2 and 69.7 degrees, so the sweep is about -69.5, clockwise over the top of the
    // glass.
    const double from = arcAngle(windowCentre, QPointF(136, 168));
    const double to = arcAngle(windowCentre, QPointF(200, 152));
    QPainterPath reflection;
    reflection.arcMoveTo(arcBox, from);
    reflection.arcTo(arcBox, from, to - from);
    strokePath(p, reflection, 4, argb(0x47FFFFFF), Qt::RoundCap);

    // The display panel and the display's window.
    const QPainterPath panel = roundRect(252, 150, 652, 246, 26);
    fillPath(p, panel,
             verticalOver(panel.boundingRect(),
                          stopsOf({{0, 0xFF3A3E46}, {0.5, 0xFF1D2025}, {1.0, 0xFF121418}})));
    strokePath(p, panel, 1.2, argb(0xFF0B0C0F));
    fillPath(p, roundRect(254, 152, 650, 178, 24), argb(0x0FFFFFFF));
    const QPainterPath window = roundRect(266, 164, 398, 198, 7);
    fillPath(p, window, argb(0xFF07090A));
    strokePath(p, window, 1.0, argb(0x99000000));

    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 5; ++i) {
            // Two rows of five holes, with centres from x 272 to 300 at y 214 and 222.
            const QPointF hole(272 + 7 * i, 214 + 8 * j);
            fillDisc(p, hole, 1.9, argb(0xFF07080A));
            strokeCircle(p, hole, 1.9, 0.6, argb(0x1FFFFFFF));
        }
    }

    const QColor lamp = acc(dark).lamp;
    // The blurred glow goes down first so that the sharp lamp sits on top of it.
    blurredDisc(p, QPointF(320, 218), 3.2, lamp, blurSigma(8));
    fillDisc(p, QPointF(320, 218), 3.2, lamp);

    // Each y is the top of a key 13 high in a slot from 208 to 238, so the first key rests at the
    // upper end (210 to 223) and the second at the lower end (223 to 236).
    const QPointF keys[2] = {{342, 210}, {366, 223}};
    for (const QPointF& k : keys) {
        fillPath(p, roundRect(k.x(), 208, k.x() + 12, 238, 6), argb(0xFF07080A));
        fillPath(p, roundRect(k.x() - 3, k.y(), k.x() + 15, k.y() + 13, 4), argb(0xFFC9CED5));
    }
    p.restore();
}

void ModernLidPainter::paint(QPainter& p, QSizeF size) const {
    paintInDesign(p, size, [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
