/*
 * Draws a turning record from pixmaps kept between frames, so that a frame normally costs only
 * scaled copies. An opaque record is drawn in two layers: the grooves stay still and only the
 * label turns above them. A fading record is drawn from one pixmap of the whole disc, turned as a
 * unit. Each of the three slots holds one picture, keyed by pixel size and label image, and is
 * redrawn when either differs.
 */
#include "ui/turntables/record_sprite.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "ui/nowplaying/layer_paint.h"
#include "ui/turntables/disc.h"

namespace orlun {

namespace {

// The discs and the label size calculation must use the same radius, or the label square would not
// fit the label.
constexpr double kRadius = 158;

// A transparent square of `side` pixels holding what `draw` paints of a record `devicePixels`
// across, the record's centre at the square's centre.
QPixmap drawSquare(int side, int devicePixels, const std::function<void(QPainter&, QSizeF)>& draw) {
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved into the pixmap.
        QPainter q(&img);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        // Shifts the record so that its centre meets the square's centre. For a record of 400
        // pixels and a square of 136 the inset is 132, which puts the record's centre at 200 - 132
        // = 68.
        const double inset = (devicePixels - side) / 2.0;
        q.translate(-inset, -inset);
        draw(q, QSizeF(devicePixels, devicePixels));
    }
    return QPixmap::fromImage(std::move(img));
}

}  // namespace

const QPixmap& RecordSprite::pixmapFor(const QImage& label, int devicePixels) {
    devicePixels = std::clamp(devicePixels, 1, maxLayerPixels);
    if (_whole.holds(devicePixels, label.cacheKey())) return _whole.pixmap;
    return keep(_whole, devicePixels, label.cacheKey(),
                drawSquare(devicePixels, devicePixels,
                           [&](QPainter& q, QSizeF size) { Disc{kRadius, label}.paint(q, size); }));
}

// The grooves do not depend on the label, so a constant -1 stands in for its key and a new track
// leaves this picture in place. The size is used as given; paint has already limited it.
const QPixmap& RecordSprite::groovesFor(int devicePixels) {
    if (_grooves.holds(devicePixels, -1)) return _grooves.pixmap;
    return keep(_grooves, devicePixels, -1,
                drawSquare(devicePixels, devicePixels,
                           [](QPainter& q, QSizeF size) { Disc{kRadius, {}}.paintGrooves(q, size); }));
}

const QPixmap& RecordSprite::labelFor(const QImage& label, int devicePixels) {
    if (_label.holds(devicePixels, label.cacheKey())) return _label.pixmap;
    // The label's square with a pixel to spare for its soft edge, as many pixels across as the
    // record has modulo two, so that both centres fall on the same point.
    const double labelPixels = Disc::labelDiameter(kRadius) * devicePixels / (2 * kRadius);
    // A label 133.2 pixels wide gives 134 + 2 = 136. With a 400 pixel record that stays; with 401
    // the difference of 265 is odd, so the side becomes 137. The increment cannot pass the
    // record's size, because equal sizes have an even difference of 0.
    int side = std::min(devicePixels, int(std::ceil(labelPixels)) + 2);
    if ((devicePixels - side) % 2 != 0) ++side;
    return keep(_label, devicePixels, label.cacheKey(),
                drawSquare(side, devicePixels,
                           [&](QPainter& q, QSizeF size) { Disc{kRadius, label}.paintLabel(q, size); }));
}

// Overwrites the slot and returns a reference into it, so a caller's reference shows the new
// picture after the next redraw of that slot.
const QPixmap& RecordSprite::keep(Kept& kept, int devicePixels, qint64 labelKey, QPixmap pixmap) {
    kept.pixmap = std::move(pixmap);
    kept.labelKey = labelKey;
    kept.pixels = devicePixels;
    ++_redraws;
    return kept.pixmap;
}

void RecordSprite::paint(QPainter& p, const QRectF& box, const QImage& label, double angle,
                         double opacity) {
    if (box.isEmpty() || opacity <= 0) return;
    // Pixmaps are made at the size the record has on the device, rounded up and at least 1. A
    // changing box width or painter scale therefore means new pictures.
    const int pixels = std::clamp(int(std::ceil(box.width() * deviceScale(p))), 1, maxLayerPixels);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (opacity < 1) {
        // A fading record shows what lies under it through the label too: drawn whole.
        const QPixmap& pm = pixmapFor(label, pixels);
        // Multiplies with the painter's own opacity, so a fade already set by the caller still
        // counts.
        p.setOpacity(p.opacity() * opacity);
        p.translate(box.center());
        p.rotate(angle * 180.0 / std::numbers::pi);
        p.drawPixmap(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), pm,
                     QRectF(pm.rect()));
    } else {
        const QPixmap& grooves = groovesFor(pixels);
        p.drawPixmap(box, grooves, QRectF(grooves.rect()));
        const QPixmap& top = labelFor(label, pixels);
        // Converts the label square from pixels back to box units: 136 of 400 pixels in a box 200
        // wide gives 68.
        const double w = box.width() * top.width() / pixels;
        const double h = box.height() * top.height() / pixels;
        p.translate(box.center());
        // The angle comes in radians, while QPainter turns by degrees. Moving to the centre first
        // makes the label spin in place.
        p.rotate(angle * 180.0 / std::numbers::pi);
        p.drawPixmap(QRectF(-w / 2, -h / 2, w, h), top, QRectF(top.rect()));
    }
    p.restore();
}

}  // namespace orlun
