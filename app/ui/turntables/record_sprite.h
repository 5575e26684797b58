#pragma once
// RecordSprite: one record (grooves, label picture, label gloss) drawn once into a pixmap at
// the device size it is shown at, then drawn turned at each frame. A new picture or a new
// device size draws it again. Thread: main thread. Nothing throws beyond allocation.

#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace orlun {

class RecordSprite {
public:
    // Draws the record of `label` into `box` (present coordinates of `painter`) turned by
    // `angle` radians clockwise about the box centre, at `opacity`.
    void paint(QPainter& painter, const QRectF& box, const QImage& label, double angle,
               double opacity = 1.0);

    // The pixmap for a label at a device diameter (drawn when either changed).
    const QPixmap& pixmapFor(const QImage& label, int devicePixels);
    int redraws() const noexcept { return _redraws; }

private:
    QPixmap _pixmap;
    qint64 _labelKey = -1;
    int _pixels = 0;
    int _redraws = 0;
};

}  // namespace orlun
