#pragma once
// Offscreen layers for the painters: a blurred drawing (a Gaussian mask filter, which
// QPainter lacks) and a drawing kept as a picture in the LayerCache. Both render at the
// painter's device scale (its transform and device pixel ratio), so they stay sharp at any
// pixel ratio and under rotation. Layers are bounded to maxLayerPixels on a side.
// Thread: main thread.

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>

namespace orlun {

inline constexpr int maxLayerPixels = 4096;

// Device pixels per unit of the painter's present coordinates (rotation-invariant).
double deviceScale(const QPainter& painter) noexcept;

// The pixel scale of a layer covering `rect`: the painter's device scale, reduced so that
// no side exceeds maxLayerPixels.
double layerScale(const QPainter& painter, const QRectF& rect);

// What `draw` paints inside `rect`, rendered at `scale` device pixels per unit into a
// transparent premultiplied image (antialiased, smooth pictures).
QImage renderLayer(const QRectF& rect, double scale, const std::function<void(QPainter&)>& draw);

// Draws what `draw` paints inside `bounds` (present coordinates) blurred with `sigma` in the
// same units. The layer grows by 3 sigma on every side for the spread. Clip and opacity of
// the painter apply to the result.
void paintBlurred(QPainter& painter, const QRectF& bounds, double sigma,
                  const std::function<void(QPainter&)>& draw);

// Draws the picture of `rect` that `draw` paints, kept in LayerCache::shared() under `key`
// plus the device scale: it is drawn once per key and scale.
void paintCachedLayer(QPainter& painter, const QString& key, const QRectF& rect,
                      const std::function<void(QPainter&)>& draw);

}  // namespace orlun
