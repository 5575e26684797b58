#pragma once
// Small drawing helpers of the player body painters, in the turntable's 400 x 400 design
// space: colours with a replaced alpha, discs and rings (crisp or blurred), gradients laid
// over a rectangle, the horizontal metal shader and the fitting of the design square into a
// painter's box. Free functions without state. Thread: main thread; nothing throws beyond
// allocation.

#include <QColor>
#include <QGradientStops>
#include <QLinearGradient>
#include <QList>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <functional>

class QPainter;
class QBrush;

namespace orlun {

inline constexpr double designSide = 400;

inline QColor argb(QRgb v) { return QColor::fromRgba(v); }
// `c` with its alpha replaced by the fraction `alpha`.
QColor withAlpha(QColor c, double alpha);
// An opaque colour's channels with the alpha fraction.
QColor rgbAlpha(int r, int g, int b, double alpha);
// The stored form of a colour for cache keys.
QString colorKey(const QColor& c);

// Scales the painter so that the 400 design square fills `size`.
void fitDesign(QPainter& p, QSizeF size);
// Runs `draw` in the design square fitted to `size` (nothing for an empty size); the
// painter's state is as before afterwards.
void paintInDesign(QPainter& p, QSizeF size, const std::function<void(QPainter&)>& draw);

// Stops from (position, ARGB) pairs.
QGradientStops stopsOf(std::initializer_list<std::pair<double, QRgb>> stops);
// Left-to-right and top-to-bottom gradients over `rect`.
QLinearGradient horizontalOver(const QRectF& rect, const QGradientStops& stops);
QLinearGradient verticalOver(const QRectF& rect, const QGradientStops& stops);
// A radial gradient over `box` whose centre sits at alignment (ax, ay) of the box (-1 left or
// top, 1 right or bottom) and which reaches `radius`.
QRadialGradient radialIn(const QRectF& box, double ax, double ay, double radius,
                         const QGradientStops& stops);
// The horizontal metal shader: the colours at the stops from the rect's left to right edge.
QLinearGradient metalH(const QRectF& rect, const QList<QRgb>& colors,
                       const QList<double>& stops);

QRectF circleBox(QPointF c, double r);
QPainterPath circlePath(QPointF c, double r);
// A rounded rectangle between two corners.
QPainterPath roundRect(double x1, double y1, double x2, double y2, double radius);

void fillDisc(QPainter& p, QPointF c, double r, const QBrush& brush);
void strokeCircle(QPainter& p, QPointF c, double r, double width, const QColor& color);
// A disc filled with `color` and blurred with `sigma`.
void blurredDisc(QPainter& p, QPointF c, double r, const QColor& color, double sigma);
// `path` filled with `brush`, blurred with `sigma` (crisp when sigma <= 0).
void blurredFill(QPainter& p, const QPainterPath& path, const QBrush& brush, double sigma);
void fillPath(QPainter& p, const QPainterPath& path, const QBrush& brush);
void strokePath(QPainter& p, const QPainterPath& path, double width, const QColor& color,
                Qt::PenCapStyle cap = Qt::FlatCap);
// A line between two points, stroked with the brush and round ends.
void roundLine(QPainter& p, QPointF a, QPointF b, double width, const QBrush& brush);

// The design-space drawing `draw`, fitted into `size`, kept as one cached picture under
// `key`; `reach` is the part of the design space it covers (shadows included).
void paintDesignLayer(QPainter& p, QSizeF size, const QString& key, const QRectF& reach,
                      const std::function<void(QPainter&)>& draw);

}  // namespace orlun
