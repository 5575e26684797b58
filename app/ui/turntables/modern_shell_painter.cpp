/*
 * Draws the pill-shaped body under the lid, with shadow, fill and outline in that order, through a
 * layer keyed by body colour.
 */
#include "ui/turntables/modern_shell_painter.h"

#include <QPainter>

#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/modern_body_colors.h"
#include "ui/turntables/modern_geometry.h"

namespace orlun {

void ModernShellPainter::draw(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shell = stad(216, 70);
    dropShadow(p, shell, argb(0x4D000000), QPointF(0, 18), 24);
    fillPath(p, shell, argb(ModernBodyColors::of(body).shade));
    strokePath(p, shell, 1.5, argb(0x40000000));
    p.restore();
}

void ModernShellPainter::paint(QPainter& p, QSizeF size) const {
    // The colour is the only input that changes the picture, so it alone forms the key. The shell
    // spans (110, 146) to (710, 286); the rectangle leaves 40 units at the sides and 64 below for
    // the shadow.
    paintDesignLayer(p, size, QStringLiteral("modernshell/%1").arg(int(body)),
                     QRectF(QPointF(70, 100), QPointF(750, 350)),
                     [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
