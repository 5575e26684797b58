/*
 * Strokes a dashed rounded rectangle by splitting its path into contours and drawing them one at a
 * time with the same pen.
 */
#include "ui/playlists/dash_painter.h"

#include <QPainter>
#include <QPen>

namespace orlun {

QList<QPainterPath> DashPainter::contours(const QPainterPath& path) {
    QList<QPainterPath> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A move opens a new contour; segments that come before the first move have nothing to
        // join and are dropped.
        if (e.isMoveTo()) {
            out.append(QPainterPath(QPointF(e.x, e.y)));
        } else if (e.isLineTo()) {
            if (!out.isEmpty()) out.last().lineTo(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            // Qt stores a cubic as three consecutive elements: the first control point, the
            // second, then the end point. Skipping two more keeps the data elements from being
            // read as segments.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            if (!out.isEmpty()) out.last().cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
        }
    }
    return out;
}

void DashPainter::paint(QPainter& painter, QSizeF size) const {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size), 10, 10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, 2);
    // Qt's default square cap would lengthen each dash by 1 px at both ends and shrink the gaps to
    // 3 px.
    pen.setCapStyle(Qt::FlatCap);
    // Dash lengths count in pen widths: 5 px on, 5 px off.
    pen.setDashPattern({2.5, 2.5});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // One stroke per contour, so each starts its own dash pattern.
    for (const QPainterPath& contour : contours(outline)) painter.drawPath(contour);
    painter.restore();
}

}  // namespace orlun
