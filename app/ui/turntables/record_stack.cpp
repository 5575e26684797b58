/*
 * Draws one frame of a record from back to front: a cached drop shadow, the picture turned by the
 * angle, and a highlight over it. The angle reaches only the middle layer, so light and shadow
 * stay still while the record spins.
 */
#include "ui/turntables/record_stack.h"

#include <QPainter>

#include "ui/nowplaying/layer_paint.h"
#include "ui/nowplaying/sheen_painter.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/record_sprite.h"

namespace orlun {

void paintRecordShadow(QPainter& p, const TurntableGeom& geom) {
    const QRectF box = geom.box();
    // The shadows spread past the disc and are shifted down, so the layer gets 40 units of room on
    // three sides and 60 below.
    const QRectF reach = box.adjusted(-40, -40, 40, 60);
    paintCachedLayer(p, QStringLiteral("tt-record-shadow/%1/%2/%3")
                            .arg(geom.centre.x()).arg(geom.centre.y()).arg(geom.radius),
                     reach, [geom](QPainter& q) {
                         q.setRenderHint(QPainter::Antialiasing);
                         const QPainterPath disc = circlePath(geom.centre, geom.radius);
                         dropShadow(q, disc, QColor(0, 0, 0, 0x61), QPointF(0, 10), 24);
                         dropShadow(q, disc, QColor(0, 0, 0, 0x4D), QPointF(0, 2), 4);
                     });
}

void paintRecordSheen(QPainter& p, const TurntableGeom& geom) {
    const QRectF box = geom.box();
    p.save();
    // The sheen is given a size but no position, so the origin moves to the record's corner first.
    p.translate(box.topLeft());
    SheenPainter{}.paint(p, box.size());
    p.restore();
}

void paintRecordStack(QPainter& p, const TurntableGeom& geom, RecordSprite& sprite,
                      const QImage& label, double angle) {
    paintRecordShadow(p, geom);
    sprite.paint(p, geom.box(), label, angle);
    paintRecordSheen(p, geom);
}

}  // namespace orlun
