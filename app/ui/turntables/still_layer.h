#pragma once
// StillLayer: a part of a moving picture that does not move (a player's body, the sheen),
// kept as an image in device pixels and copied 1:1 at each frame while its key and the
// painter's scale and sub-pixel placement stay the same. A new key, scale or placement
// draws it again. Under a rotation or shear it is drawn directly, every time.
// Thread: main thread. Nothing here throws beyond allocation.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>
#include <functional>

namespace orlun {

// Whether what is drawn inside `rect` through `device` (a painter's device transform) may be
// kept in device pixels and copied 1:1: no rotation, shear or mirroring, and no side of its
// device bounds `dev` above the largest layer.
bool keptInDevicePixels(const QTransform& device, const QRectF& rect, const QRectF& dev) noexcept;
// Copies `image` 1:1 onto the device pixels from `origin` on, whatever the painter's transform;
// its clip and opacity apply.
void copyToDevicePixels(QPainter& painter, QPoint origin, const QImage& image);

class StillLayer {
public:
    // Draws what `draw` paints inside `rect` (present coordinates of `painter`); `key`
    // names everything the drawing depends on besides the painter's transform. The
    // painter's clip and opacity apply as they would to the drawing itself.
    void paint(QPainter& painter, const QRectF& rect, const QByteArray& key,
               const std::function<void(QPainter&)>& draw);
    // Forgets the kept image.
    void clear() noexcept;
    int redraws() const noexcept { return _redraws; }

private:
    QImage _image;
    QByteArray _key;
    QTransform _placed;  // the device transform the image was drawn with, less its origin
    QPoint _origin;      // the image's top left in device pixels
    QRectF _rect;
    int _redraws = 0;
};

}  // namespace orlun
