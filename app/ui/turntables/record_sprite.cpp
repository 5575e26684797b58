#include "ui/turntables/record_sprite.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/nowplaying/layer_paint.h"
#include "ui/turntables/disc.h"

namespace orlun {

const QPixmap& RecordSprite::pixmapFor(const QImage& label, int devicePixels) {
    devicePixels = std::clamp(devicePixels, 1, maxLayerPixels);
    if (devicePixels == _pixels && label.cacheKey() == _labelKey && !_pixmap.isNull())
        return _pixmap;
    QImage img(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter q(&img);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        Disc{158, label}.paint(q, QSizeF(devicePixels, devicePixels));
    }
    _pixmap = QPixmap::fromImage(std::move(img));
    _labelKey = label.cacheKey();
    _pixels = devicePixels;
    ++_redraws;
    return _pixmap;
}

void RecordSprite::paint(QPainter& p, const QRectF& box, const QImage& label, double angle,
                         double opacity) {
    if (box.isEmpty() || opacity <= 0) return;
    const int pixels = int(std::ceil(box.width() * deviceScale(p)));
    const QPixmap& pm = pixmapFor(label, pixels);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(p.opacity() * std::min(opacity, 1.0));
    p.translate(box.center());
    p.rotate(angle * 180.0 / std::numbers::pi);
    p.drawPixmap(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), pm,
                 QRectF(pm.rect()));
    p.restore();
}

}  // namespace orlun
