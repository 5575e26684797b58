/*
 * Paints the rounded box behind a sync screen layout.
 */
#include "ui/sync/sync_frame.h"

#include <QPainter>

namespace orlun {

void SyncFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(_border ? QPen(*_border, _width) : QPen(Qt::NoPen));
    p.setBrush(_fill);
    // A pen is centred on its path, so the rectangle shrinks by half the border: width 1 insets by
    // 0.5 and the stroke isn't clipped.
    const double inset = _border ? _width / 2 : 0;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), _radius, _radius);
}

}  // namespace orlun
