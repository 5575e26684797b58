/*
 * Splits a painter's transform into a whole-pixel origin and a remainder, and keeps a drawing as
 * an image for as long as key, remainder and rectangle match. Where the transform or the size
 * rules that out, the drawing runs directly.
 */
#include "ui/turntables/still_layer.h"

#include <algorithm>
#include <cmath>

#include "ui/nowplaying/layer_paint.h"

namespace orlun {

void StillLayer::clear() noexcept {
    _image = QImage();
    _key.clear();
}

void StillLayer::paint(QPainter& p, const QRectF& rect, const QByteArray& key,
                       const std::function<void(QPainter&)>& draw) {
    const QTransform t = p.deviceTransform();
    const QRectF dev = t.mapRect(rect);
    if (!keptInDevicePixels(t, rect, dev)) {
        p.save();
        draw(p);
        p.restore();
        return;
    }
    // The image starts on a whole device pixel; what remains of the placement (the scale
    // and the sub-pixel phase) is what the image holds.
    const QPoint origin(int(std::floor(dev.left())), int(std::floor(dev.top())));
    // A left edge at 30.25 gives origin 30 and remainder 0.25; moved to 31.25 the remainder is
    // unchanged, so the image is reused.
    const QTransform placed = t * QTransform::fromTranslate(-origin.x(), -origin.y());
    if (_image.isNull() || key != _key || placed != _placed || rect != _rect) {
        const int w = std::max(1, int(std::ceil(dev.right())) - origin.x());
        const int h = std::max(1, int(std::ceil(dev.bottom())) - origin.y());
        _image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        _image.fill(Qt::transparent);
        QPainter q(&_image);
        q.setRenderHints(p.renderHints());
        q.setTransform(placed);
        draw(q);
        q.end();
        _key = key;
        _placed = placed;
        _rect = rect;
        ++_redraws;
    }
    copyToDevicePixels(p, origin, _image);
}

bool keptInDevicePixels(const QTransform& t, const QRectF& rect, const QRectF& dev) noexcept {
    // Qt orders transform types by complexity, so this admits translation and scaling only; the
    // positive factors exclude mirroring.
    return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 && !rect.isEmpty() &&
           dev.width() <= maxLayerPixels && dev.height() <= maxLayerPixels;
}

// The device transform is the world transform followed by the device's own part, such as a scale
// of 2 on a dense screen. Removing the former isolates that part, and its inverse then cancels it.
void copyToDevicePixels(QPainter& p, QPoint origin, const QImage& image) {
    // The world transform that, after the device's own, is a whole-pixel move.
    const QTransform base = p.worldTransform().inverted() * p.deviceTransform();
    p.save();
    p.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) * base.inverted());
    p.drawImage(QPointF(0, 0), image);
    p.restore();
}

}  // namespace orlun
