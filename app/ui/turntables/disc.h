#pragma once
// One record: the grooved vinyl of a given radius with a picture on its circular label
// (diameter round(0.74 R), centred) under the label gloss, drawn in the record's own square
// box (2R on a side) fitted to the canvas. Thread: main thread.

#include <QImage>
#include <QSizeF>

class QPainter;

namespace orlun {

struct Disc {
    double radius = 158;  // record radius R, design units
    QImage label;         // the picture on the label (scaled to cover it)

    bool operator==(const Disc& o) const noexcept {
        return radius == o.radius && label.cacheKey() == o.label.cacheKey();
    }
    bool operator!=(const Disc& o) const noexcept { return !(*this == o); }

    // Diameter of the label: 0.74 R to the nearest integer. noexcept.
    static double labelDiameter(double radius) noexcept;

    void paint(QPainter& painter, QSizeF size) const;
    // The two halves of paint: the grooved vinyl (the same at every turn: it has no mark that
    // shows the turn) and the label with its gloss over it.
    void paintGrooves(QPainter& painter, QSizeF size) const;
    void paintLabel(QPainter& painter, QSizeF size) const;
};

}  // namespace orlun
