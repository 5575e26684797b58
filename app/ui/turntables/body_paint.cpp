/*
 * Builds gradients and paths from plain numbers and lays them down with fill, stroke and blur
 * helpers that the player painters share. The fill and stroke helpers set both pen and brush and
 * leave them set, so they can follow one another in any order, but a caller's own pen and brush do
 * not survive them. Design-space drawing goes through paintInDesign, which brackets the scaling
 * with save and restore; paintDesignLayer places a cached picture inside that bracket.
 */
#include "ui/turntables/body_paint.h"

#include <QBrush>
#include <QPainter>
#include <algorithm>

#include "ui/nowplaying/layer_paint.h"

namespace orlun {

// The clamp keeps a computed fraction in range: 1.2 becomes opaque and -0.1 fully transparent.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QColor rgbAlpha(int r, int g, int b, double alpha) { return withAlpha(QColor(r, g, b), alpha); }

// The text is the 8-bit ARGB value in hex, so two colours that differ only in alpha get different
// keys.
QString colorKey(const QColor& c) { return QString::number(c.rgba(), 16); }

void fitDesign(QPainter& p, QSizeF size) {
    // Each axis has its own factor: 800 x 600 scales by 2 and 1.5, which turns circles into
    // ellipses. The scaling stays on the painter until the caller restores it.
    p.scale(size.width() / designSide, size.height() / designSide);
}

QGradientStops stopsOf(std::initializer_list<std::pair<double, QRgb>> stops) {
    QGradientStops out;
    out.reserve(qsizetype(stops.size()));
    for (const auto& [at, rgba] : stops) out.append({at, QColor::fromRgba(rgba)});
    return out;
}

QLinearGradient horizontalOver(const QRectF& rect, const QGradientStops& stops) {
    // The end points are in the painter's coordinates, so the gradient is tied to this rect and
    // not to the shape later filled with it.
    QLinearGradient g(QPointF(rect.left(), rect.center().y()),
                      QPointF(rect.right(), rect.center().y()));
    g.setStops(stops);
    return g;
}

QLinearGradient verticalOver(const QRectF& rect, const QGradientStops& stops) {
    QLinearGradient g(QPointF(rect.center().x(), rect.top()),
                      QPointF(rect.center().x(), rect.bottom()));
    g.setStops(stops);
    return g;
}

QRadialGradient radialIn(const QRectF& box, double ax, double ay, double radius,
                         const QGradientStops& stops) {
    // On a box 100 wide starting at 0, ax = -0.5 puts the centre at 50 - 0.5 x 50 = 25.
    const QPointF c = box.center() + QPointF(ax * box.width() / 2, ay * box.height() / 2);
    QRadialGradient g(c, radius);
    g.setStops(stops);
    return g;
}

QLinearGradient metalH(const QRectF& rect, const QList<QRgb>& colors,
                       const QList<double>& stops) {
    QGradientStops s;
    // Pairing stops at the shorter list, so surplus colours or stops are ignored.
    for (qsizetype i = 0; i < colors.size() && i < stops.size(); ++i)
        s.append({stops[i], QColor::fromRgba(colors[i])});
    return horizontalOver(rect, s);
}

QRectF circleBox(QPointF c, double r) { return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r); }

QPainterPath circlePath(QPointF c, double r) {
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

QPainterPath roundRect(double x1, double y1, double x2, double y2, double radius) {
    QPainterPath path;
    // The radius is capped at half of each side: a 10 x 4 box asked for radius 4 gets 2.
    const double r = std::min({radius, (x2 - x1) / 2, (y2 - y1) / 2});
    path.addRoundedRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)), r, r);
    return path;
}

void fillDisc(QPainter& p, QPointF c, double r, const QBrush& brush) {
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(c, r, r);
}

void strokeCircle(QPainter& p, QPointF c, double r, double width, const QColor& color) {
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
}

void blurredDisc(QPainter& p, QPointF c, double r, const QColor& color, double sigma) {
    blurredFill(p, circlePath(c, r), color, sigma);
}

void blurredFill(QPainter& p, const QPainterPath& path, const QBrush& brush, double sigma) {
    paintBlurred(p, path.boundingRect(), sigma, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        fillPath(q, path, brush);
    });
}

void fillPath(QPainter& p, const QPainterPath& path, const QBrush& brush) {
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(path);
}

void strokePath(QPainter& p, const QPainterPath& path, double width, const QColor& color,
                Qt::PenCapStyle cap) {
    p.setPen(QPen(QBrush(color), width, Qt::SolidLine, cap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void roundLine(QPainter& p, QPointF a, QPointF b, double width, const QBrush& brush) {
    p.setPen(QPen(brush, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(a, b);
}

void paintInDesign(QPainter& p, QSizeF size, const std::function<void(QPainter&)>& draw) {
    if (size.isEmpty()) return;
    p.save();
    fitDesign(p, size);
    draw(p);
    p.restore();
}

void paintDesignLayer(QPainter& p, QSizeF size, const QString& key, const QRectF& reach,
                      const std::function<void(QPainter&)>& draw) {
    // The painter is already scaled when the cached layer is drawn, so `reach` is in design units.
    // Whatever changes the picture must be part of `key`.
    paintInDesign(p, size, [&](QPainter& q) { paintCachedLayer(q, key, reach, draw); });
}

}  // namespace orlun
