/*
 * Paints a round swatch and runs a callback when it is clicked. paintEvent() first builds a brush
 * for the look's fill kind, then fills the circle, draws the ring over it and, for the automatic
 * kind, puts a picture icon on top. Look and selection are set only at construction.
 */
#include "ui/design/design_dot.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/nowplaying/sweep_gradient.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {

// A small picture: a frame with a sun and a hill, white, `size` px, centred on `c`.
void paintPictureIcon(QPainter& p, QPointF c, double size) {
    // All measures are for an icon of 13 px and scale with s; at that size the frame is 12 by 10
    // px.
    const double s = size / 13;
    const QRectF frame(c.x() - 6 * s, c.y() - 5 * s, 12 * s, 10 * s);
    p.setPen(QPen(Qt::white, 1.3 * s));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 1.5 * s, 1.5 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(c.x() + 2.5 * s, c.y() - 1.8 * s), 1.3 * s, 1.3 * s);
    QPainterPath hill;
    // The hill's outline keeps 1 unit away from the frame's lower corners, so the frame's line
    // stays visible around it.
    hill.moveTo(frame.left() + 1 * s, frame.bottom() - 1 * s);
    hill.lineTo(c.x() - 1.5 * s, c.y() - 0.5 * s);
    hill.lineTo(c.x() + 1 * s, c.y() + 2 * s);
    hill.lineTo(c.x() + 2.5 * s, c.y() + 1 * s);
    hill.lineTo(frame.right() - 1 * s, frame.bottom() - 1 * s);
    hill.closeSubpath();
    p.drawPath(hill);
}

}  // namespace

DesignDot::DesignDot(QString label, DesignDotLook look, bool selected,
                     std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _look(look), _selected(selected),
      _onTap(std::move(onTap)) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(_label));
    setAccessibleName(_label);
}

void DesignDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    const QPointF c = box.center();
    QBrush fill;
    switch (_look.fill) {
        case DotFill::colors: {
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, _look.color);
            // Without a second colour both ends are equal and the dot is one flat colour.
            g.setColorAt(1, _look.second.value_or(_look.color));
            fill = QBrush(g);
            break;
        }
        case DotFill::rainbow: {
            QGradientStops stops;
            const quint32 ring[] = {0xFFFF4D5E, 0xFFFFC83D, 0xFF2BD47E, 0xFF38B6FF,
                                    0xFF9B6BFF, 0xFFFF5FB4, 0xFFFF4D5E};
            // Seven stops at 0, 1/6, 2/6 and so on up to 1. The last colour repeats the first, so
            // the sweep closes without a visible seam.
            for (int i = 0; i < 7; ++i) stops.append({i / 6.0, argb(ring[i])});
            fill = QBrush(clockwiseSweep(c, 0, stops));
            break;
        }
        case DotFill::automatic: {
            QLinearGradient g(box.topLeft(), box.bottomLeft());
            g.setColorAt(0, argb(0xFFFFC83D));
            g.setColorAt(0.5, argb(0xFFFF8A3D));
            g.setColorAt(1, argb(0xFF38B6FF));
            fill = QBrush(g);
            break;
        }
    }
    const double line = _selected ? 2.5 : 1;
    // The fill is drawn without a pen and at one size for both states; only the ring differs.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(_selected ? OrPalette::of(this).accent : argb(0x33000000), line));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the circle shrinks by half the line: 1.25 px for the 2.5 px
    // ring, which then ends at the widget's edge instead of being cut off.
    p.drawEllipse(box.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    if (_look.fill == DotFill::automatic) paintPictureIcon(p, c, 13);
}

void DesignDot::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DesignDot::mouseReleaseEvent(QMouseEvent* event) {
    // The check uses the widget's square, so a release in a corner outside the circle still
    // counts. Releasing outside the square cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

}  // namespace orlun
