/*
 * Paints the card with palette colours looked up at each paint, the border over the fill.
 */
#include "widgets/surface_card.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/or_palette.h"

namespace orlun {

void SurfaceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    QPainterPath box;
    // The half pixel inset keeps the 1 px border, centred on its path, inside the widget.
    const QRectF r = _bordered ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
    box.addRoundedRect(r, _radius, _radius);
    p.fillPath(box, pal.surface);
    if (_bordered) {
        p.setPen(QPen(pal.border, 1));
        p.drawPath(box);
    }
}

}  // namespace orlun
