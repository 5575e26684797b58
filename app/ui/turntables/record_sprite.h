#pragma once
// RecordSprite: one record (grooves, label picture, label gloss) kept as pictures at the device
// size it is shown at. The vinyl has no mark that shows its turn, so it is drawn as it is
// kept and only the label is turned each frame; a record shown fading is drawn turned whole.
// A new picture or a new device size draws the kept pictures again. Thread: main thread.
// Nothing throws beyond allocation.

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

    // The whole record for a label at a device diameter (drawn when either changed).
    const QPixmap& pixmapFor(const QImage& label, int devicePixels);
    int redraws() const noexcept { return _redraws; }

private:
    struct Kept {
        QPixmap pixmap;
        qint64 labelKey = -1;
        int pixels = 0;
        bool holds(int devicePixels, qint64 key) const noexcept {
            return devicePixels == pixels && key == labelKey && !pixmap.isNull();
        }
    };
    // The vinyl alone, and the square about the centre that holds the label and its gloss.
    const QPixmap& groovesFor(int devicePixels);
    const QPixmap& labelFor(const QImage& label, int devicePixels);
    // Keeps a picture just drawn and counts the drawing.
    const QPixmap& keep(Kept& kept, int devicePixels, qint64 labelKey, QPixmap pixmap);

    Kept _whole;
    Kept _grooves;
    Kept _label;
    int _redraws = 0;
};

}  // namespace orlun
