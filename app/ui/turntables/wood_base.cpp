/*
 * Paints the plinth from the bottom up: shadow, grain, then the WoodPainter's shading and platter;
 * paint() adds the mark last, outside the design layer.
 */
#include "ui/turntables/wood_base.h"

#include <QPainter>

#include "ui/nowplaying/artwork_painter.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/wood_painter.h"
#include "ui/turntables/wood_texture.h"

namespace orlun {

Logo WoodBase::mark() {
    Logo logo;
    logo.x = 378;
    logo.y = 300;
    logo.length = 76;
    logo.vertical = true;
    logo.emboss = {rgbAlpha(45, 22, 6, 0.42), rgbAlpha(255, 236, 205, 0.28),
                   rgbAlpha(25, 12, 2, 0.45)};
    return logo;
}

void WoodBase::draw(QPainter& p) const {
    const QRectF box(4, 4, 392, 392);
    const QPainterPath shape = rrectPath(box, 30);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    dropShadow(p, shape, argb(0x4D462814), QPointF(0, 30), 60);
    // This inner save confines the clip to the grain; the shadow falls outside the shape and must
    // be drawn before it.
    p.save();
    p.setClipPath(shape, Qt::IntersectClip);
    drawCovering(p, box, WoodTexture::of(finish));
    p.restore();
    WoodPainter{finish}.draw(p);
    p.restore();
}

void WoodBase::paint(QPainter& p, QSizeF size) const {
    // The name carries the finish, the only field draw() reads; a new field that changes the
    // drawing belongs in it too.
    paintDesignLayer(p, size, QStringLiteral("woodbase/%1").arg(int(finish)),
                     QRectF(-100, -100, 600, 630), [this](QPainter& q) { draw(q); });
    mark().paint(p, size);
}

}  // namespace orlun
