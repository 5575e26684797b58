#include "ui/turntables/kept_arm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/turntables/still_layer.h"

namespace orlun {

namespace {

// The largest angle in degrees by which `box` (device pixels) may turn about `pivot` before
// one of its points moves by more than the tolerance.
double slackOf(const QRectF& box, QPointF pivot) {
    double far = 0;
    for (const QPointF c : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        far = std::max(far, std::hypot(c.x() - pivot.x(), c.y() - pivot.y()));
    if (far <= 0) return 360;
    // A turn by θ moves a point at distance r by 2 r sin(θ / 2), at most r θ.
    return KeptArm::tolerance / far * 180 / std::numbers::pi;
}

// The smallest rectangle holding every pixel of `image` that is not fully transparent
// (premultiplied: a pixel of alpha 0 is all zero).
QRect paintedBounds(const QImage& image) {
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && row[first] == 0) ++first;
        if (first == image.width()) continue;
        int last = image.width() - 1;
        while (row[last] == 0) --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

void KeptArm::clear() noexcept {
    _image = QImage();
    _key.clear();
    _lastAngle.reset();
}

double KeptArm::slack(const QTransform& device, QPointF pivot) const {
    return slackOf(QRectF(QPointF(_origin), QSizeF(_image.size())), device.map(pivot));
}

void KeptArm::paint(QPainter& p, double angle, QPointF pivot, const QRectF& area,
                    const QByteArray& key, const std::function<void(QPainter&, double)>& draw) {
    const QTransform t = p.deviceTransform();
    const QRectF dev = t.mapRect(area);
    const bool copyable = keptInDevicePixels(t, area, dev);
    // An arm that moved visibly since the last frame is swinging: a picture of it would
    // serve one frame only.
    const bool swinging = _lastAngle && std::abs(angle - *_lastAngle) > slackOf(dev, t.map(pivot));
    _lastAngle = angle;
    if (!copyable || swinging) {
        p.save();
        draw(p, angle);
        p.restore();
        ++_direct;
        return;
    }
    const QPoint origin(int(std::floor(dev.left())), int(std::floor(dev.top())));
    const QTransform placed = t * QTransform::fromTranslate(-origin.x(), -origin.y());
    const bool held = !_key.isNull() && key == _key && placed == _placed && area == _area &&
                      std::abs(angle - _angle) <= slack(t, pivot);
    if (!held) {
        const int w = std::max(1, int(std::ceil(dev.right())) - origin.x());
        const int h = std::max(1, int(std::ceil(dev.bottom())) - origin.y());
        QImage whole(w, h, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QPainter q(&whole);
        q.setRenderHints(p.renderHints());
        q.setTransform(placed);
        draw(q, angle);
        q.end();
        // Only the arm's own pixels are kept and copied at each frame.
        const QRect bounds = paintedBounds(whole);
        _image = bounds.isEmpty() ? QImage() : whole.copy(bounds);
        _origin = origin + bounds.topLeft();
        _key = key.isNull() ? QByteArray("") : key;
        _placed = placed;
        _area = area;
        _angle = angle;
        ++_redraws;
    }
    if (!_image.isNull()) copyToDevicePixels(p, _origin, _image);
}

}  // namespace orlun
