/*
 * Renders drawings into offscreen images at device resolution and places them back in the
 * painter's coordinates. Both paths snap the wanted rect to the pixel grid, choose a scale and
 * call renderLayer(); paintBlurred() then blurs the image on each call, while paintCachedLayer()
 * keeps it as a pixmap under a key that includes scale and phase.
 */
#include "ui/nowplaying/layer_paint.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "ui/nowplaying/gaussian_blur.h"
#include "ui/nowplaying/layer_cache.h"

namespace orlun {

double layerScale(const QPainter& painter, const QRectF& rect) {
    double s = deviceScale(painter);
    const double side = std::max(rect.width(), rect.height());
    // A 3000-unit side at scale 2 would need 6000 pixels, so the scale falls to 4096 / 3000, about
    // 1.37, and the layer is enlarged when drawn.
    if (side * s > maxLayerPixels) s = maxLayerPixels / side;
    return s;
}

QImage renderLayer(const QRectF& rect, double s, const std::function<void(QPainter&)>& draw) {
    // Rounded up so that a partly covered last pixel is kept, and at least 1 so that the image is
    // never null for an empty rect.
    const int w = std::max(1, int(std::ceil(rect.width() * s)));
    const int h = std::max(1, int(std::ceil(rect.height() * s)));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter lp(&img);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.setRenderHint(QPainter::SmoothPixmapTransform);
    lp.scale(s, s);
    // Moves the rect's top left corner to pixel (0, 0), so draw keeps using the caller's
    // coordinates.
    lp.translate(-rect.topLeft());
    draw(lp);
    lp.end();
    return img;
}

namespace {

// The rect grown so that its top left corner falls on a device pixel when the painter only
// scales and moves (the layer is then copied 1:1, without resampling); under a rotation the
// rect stays as it is.
QRectF snapped(const QPainter& painter, const QRectF& rect) {
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return rect;
    const QPointF dev = t.map(rect.topLeft());
    // The small offset absorbs rounding errors: a corner computed as 9.9999999 stays on pixel 10
    // instead of falling to 9.
    const QPointF aligned(std::floor(dev.x() + 1e-6), std::floor(dev.y() + 1e-6));
    const QPointF topLeft = t.inverted().map(aligned);
    // The far corner moves out by one device pixel, so the wanted rect stays covered on that side
    // too.
    return QRectF(topLeft, rect.bottomRight() + QPointF(1 / t.m11(), 1 / t.m22()));
}

void drawLayer(QPainter& painter, const QRectF& rect, double s, const QImage& img) {
    // Sized from the image's pixels, not from the rect: the image was rounded up, and squeezing it
    // into the rect would resample it.
    const QRectF target(rect.topLeft(), QSizeF(img.width() / s, img.height() / s));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, img);
    painter.restore();
}

}  // namespace

double deviceScale(const QPainter& painter) noexcept {
    const QTransform t = painter.deviceTransform();
    // The length of the transformed x unit vector. Under a quarter turn m11 is 0 and m12 carries
    // the scale, so m11 alone would not do.
    const double s = std::hypot(t.m11(), t.m12());
    return s > 0 ? s : 1.0;
}

void paintBlurred(QPainter& painter, const QRectF& bounds, double sigma,
                  const std::function<void(QPainter&)>& draw) {
    if (sigma <= 0) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    const QRectF rect =
        snapped(painter, bounds.adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma));
    const double s = layerScale(painter, rect);
    const ReducedBlur blurred = gaussianBlurReduced(renderLayer(rect, s, draw), sigma * s);
    // Each pixel of the reduced image stands for factor layer pixels. At scale 2 and factor 4 it
    // has 0.5 pixels per unit, so each one is drawn 2 units wide.
    drawLayer(painter, rect, s / blurred.factor, blurred.image);
}

void paintCachedLayer(QPainter& painter, const QString& key, const QRectF& wanted,
                      const std::function<void(QPainter&)>& draw) {
    const QRectF rect = snapped(painter, wanted);
    const double s = layerScale(painter, rect);
    // The sub-pixel phase of the snapped corner is part of what the picture holds.
    const QPointF phase = rect.topLeft() - wanted.topLeft();
    // Scale counts in thousandths and phase in hundredths of a device pixel: scale 1.5 with a
    // phase of -0.2 units across gives "@1500/-30,0". Without the phase, a picture drawn for
    // another sub-pixel position would be reused slightly shifted.
    const QString fullKey = key + QStringLiteral("@%1/%2,%3")
                                      .arg(std::lround(s * 1000))
                                      .arg(std::lround(phase.x() * s * 100))
                                      .arg(std::lround(phase.y() * s * 100));
    const QPixmap pix = LayerCache::shared().get(
        fullKey, [&] { return QPixmap::fromImage(renderLayer(rect, s, draw)); });
    const QRectF target(rect.topLeft(), QSizeF(pix.width() / s, pix.height() / s));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pix, QRectF(pix.rect()));
    painter.restore();
}

}  // namespace orlun
