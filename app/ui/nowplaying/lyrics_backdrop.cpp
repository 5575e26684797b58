/*
 * Builds the card's backdrop on a canvas larger than the card, blurs it, then cuts out the middle
 * and tints it. The result is kept and returned by reference, so a later call with other inputs
 * replaces the image a caller still refers to.
 */
#include "ui/nowplaying/lyrics_backdrop.h"

#include <QPainter>
#include <cmath>

#include "ui/nowplaying/gaussian_blur.h"

namespace orlun {

const QImage& LyricsBackdrop::image(const QImage& cover, double side, qreal dpr) {
    if (!_image.isNull() && cover.cacheKey() == _coverKey && side == _side && dpr == _dpr) return _image;
    _coverKey = cover.cacheKey();
    _side = side;
    _dpr = dpr;
    const int px = std::max(1, int(std::ceil(side * dpr)));
    // Scales the blur with the card and converts it to device pixels: side 300 at ratio 2 gives
    // 44.
    const double sigma = blurSigma * side / 300 * dpr;
    // Room around the card for the blur's spread, filled with the cover too, so the blur
    // reads clamped edges instead of transparent ones.
    const int margin = int(std::ceil(3 * sigma));
    QImage canvas(px + 2 * margin, px + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!cover.isNull()) {
            p.drawImage(QRectF(0, 0, canvas.width(), canvas.height()), cover);
            const double big = px * coverScale;
            // Centres the enlarged cover on the card: with px 300 and margin 66 it is 375 wide and
            // starts at 28.5.
            const double off = margin + (px - big) / 2;
            p.drawImage(QRectF(off, off, big, big), cover);
        }
    }
    const QImage blurred = gaussianBlurFast(canvas, sigma);
    _image = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
    _image.fill(Qt::transparent);
    {
        QPainter p(&_image);
        p.drawImage(QPointF(-margin, -margin), blurred);
        p.fillRect(QRectF(0, 0, px, px), QColor::fromRgba(tint));
    }
    // Set after painting, so the drawing above works in device pixels.
    _image.setDevicePixelRatio(dpr);
    return _image;
}

}  // namespace orlun
