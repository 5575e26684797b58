#pragma once
// PaintCache: the picture of a paint that stays the same from frame to frame, kept at the
// target's pixel scale and drawn again while the inputs it was painted from (a key the
// owner computes from them) and the scale hold. Drawing it back is a plain copy of the
// same pixels. Thread: main thread; nothing here throws beyond allocation.

#include <QImage>
#include <QSizeF>
#include <functional>

class QPainter;

namespace orlun {

class PaintCache {
public:
    // Draws the picture of the box (0, 0, size) into `painter`, painting it first with `paint`
    // (in the box's logical coordinates, on a transparent picture) when the key, the size or
    // the target's scale changed since the last time.
    void draw(QPainter& painter, QSizeF size, size_t key, const std::function<void(QPainter&)>& paint);
    // Drops the picture; the next draw paints afresh.
    void clear();
    bool holds() const noexcept { return !_image.isNull(); }
    // How often the picture was painted (a new key, size or scale).
    int paints() const noexcept { return _paints; }

    // The pixels of the target per logical pixel of `painter` (its device's ratio times the
    // painter's own scale).
    static double scaleOf(const QPainter& painter);

private:
    QImage _image;
    QSizeF _size;
    size_t _key = 0;
    double _scale = 0;
    int _paints = 0;
};

}  // namespace orlun
