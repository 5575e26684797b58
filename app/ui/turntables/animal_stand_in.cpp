/*
 * Paints a fixed silhouette from simple shapes, filled in one colour, with a stroked tail. The
 * figure is the same for every kind: the kind is only stored and compared, and the colour alone
 * changes the picture.
 */
#include "ui/turntables/animal_stand_in.h"

#include <QPainter>
#include <QPainterPath>

namespace orlun {

AnimalStandIn::AnimalStandIn(QString kind, QColor color, QWidget* parent)
    : QWidget(parent), _kind(std::move(kind)), _color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AnimalStandIn::setLook(QString kind, QColor color) {
    // An unchanged look asks for no repaint.
    if (kind == _kind && color == _color) return;
    _kind = std::move(kind);
    _color = color;
    update();
}

void AnimalStandIn::paintFigure(QPainter& p, QSizeF size, const QColor& color) {
    // Drawn in a 120 x 60 box scaled to fit, its bottom centre kept on the bottom edge.
    const double k = std::min(size.width() / 120, size.height() / 60);
    // A 240 x 60 box gives min(2, 1) = 1, so the figure is never stretched; a box without width or
    // height draws nothing.
    if (k <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The origin is now the bottom centre, so heights above the ground are negative y.
    p.translate(size.width() / 2, size.height());
    p.scale(k, k);
    QPainterPath figure;
    figure.addEllipse(QRectF(-16, -26, 30, 24));  // body
    figure.addEllipse(QRectF(6, -40, 18, 16));    // head
    QPainterPath ears;
    ears.moveTo(9, -36);
    ears.lineTo(10, -46);
    ears.lineTo(15, -39);
    ears.moveTo(17, -39);
    ears.lineTo(22, -46);
    ears.lineTo(23, -35);
    figure.addPath(ears);
    figure.addRoundedRect(QRectF(-10, -6, 6, 6), 2, 2);  // hind paw
    figure.addRoundedRect(QRectF(4, -6, 6, 6), 2, 2);    // fore paw
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(figure.simplified());
    QPainterPath tail;
    tail.moveTo(-14, -10);
    tail.cubicTo(-30, -10, -30, -30, -22, -34);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
    // Without this the open tail curve would be filled as well. Its start lies inside the body,
    // which hides the joint.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tail);
    p.restore();
}

void AnimalStandIn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFigure(p, QSizeF(size()), _color);
}

}  // namespace orlun
