/*
 * Replays a stored picture of a paint instead of running that paint again. draw measures the
 * target's pixel scale with scaleOf, refills the stored image through the callback when something
 * it depends on differs, and then copies it to the painter's origin.
 */
#include "ui/band/paint_cache.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace orlun {

double PaintCache::scaleOf(const QPainter& painter) {
    // While a widget paints into another device (QWidget::render, the backing store), the
    // engine's device is the real target and carries the pixel ratio.
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    const QTransform t = painter.worldTransform();
    // The length of the mapped x unit vector, which a rotation leaves alone: ratio 2 under a 1.5
    // scaling gives 3.
    return ratio * std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
}

void PaintCache::draw(QPainter& painter, QSizeF size, size_t key, const std::function<void(QPainter&)>& paint) {
    if (size.isEmpty()) return;
    const double scale = scaleOf(painter);
    if (_image.isNull() || key != _key || size != _size || scale != _scale) {
        // Rounded up so the last partial pixel fits: 100.5 wide at scale 1.5 needs 151.
        _image = QImage(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
                        QImage::Format_ARGB32_Premultiplied);
        _image.setDevicePixelRatio(scale);
        _image.fill(Qt::transparent);
        {
            QPainter p(&_image);
            p.setRenderHints(painter.renderHints());
            paint(p);
        }
        _key = key;
        _size = size;
        _scale = scale;
        ++_paints;
    }
    painter.drawImage(QPointF(0, 0), _image);
}

void PaintCache::clear() {
    _image = QImage();
}

}  // namespace orlun
