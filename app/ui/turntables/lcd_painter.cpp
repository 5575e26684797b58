/*
 * Draws the lit cells as one path, first shifted as a shadow and then in full ink, and finishes
 * with a glare strip. It uses the same panel shape and grid corner as LcdGridPainter, so lit dots
 * cover the unlit ones when both get the same geometry.
 */
#include "ui/turntables/lcd_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/turntables/body_paint.h"
#include "ui/turntables/lcd_colors.h"

namespace orlun {

void LcdPainter::paint(QPainter& p) const {
    const QRectF panel = LcdGeom::panel;
    const QPainterPath shape = roundRect(panel.left(), panel.top(), panel.right(), panel.bottom(),
                                         LcdGeom::panelRadius);
    const QColor ink = LcdColors::of(color).ink;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(shape, Qt::IntersectClip);
    p.translate(geom.left, geom.top);
    QPainterPath dots;
    for (const QPoint& c : cells) {
        // The cell list may reach past a small grid, so cells outside it are skipped.
        if (c.x() < 0 || c.y() < 0 || c.x() >= geom.columns || c.y() >= geom.rows) continue;
        dots.addRect(QRectF(c.x() * geom.pitch, c.y() * geom.pitch, geom.dot, geom.dot));
    }
    p.setRenderHint(QPainter::Antialiasing, !geom.snapped);
    // Unsnapped, the shift is 0.2 x 1.044, about 0.21 units.
    const double shift = geom.snapped && scale > 0 ? 1 / scale : 0.2 * geom.dot;
    fillPath(p, dots.translated(shift, shift), withAlpha(ink, 0.18));
    fillPath(p, dots, ink);
    p.restore();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn after the restore, free of the clip and translation: it runs from 267 to 397, wider
    // than the panel.
    fillPath(p, roundRect(267, 165, 397, 174, 6), argb(0x0DFFFFFF));
    p.restore();
}

}  // namespace orlun
