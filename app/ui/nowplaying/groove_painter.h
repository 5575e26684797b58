#pragma once
// The vinyl of a record: radial-shaded disc, fine grooves every 2.3 units, the run-out area
// and its edge line, drawn in the record's own square box (2R on a side, fitted to the
// canvas). Painted once per radius and device scale into the layer cache; the turntable
// turns the picture. Thread: main thread.

#include <QSizeF>

class QPainter;

namespace orlun {

struct GroovePainter {
    double radius = 158;  // record radius R, design units

    bool operator==(const GroovePainter& o) const noexcept { return radius == o.radius; }
    bool operator!=(const GroovePainter& o) const noexcept { return !(*this == o); }

    // Radii of the groove circles: 0.35, 2.65, ... below R.
    static int grooveCount(double radius) noexcept;
    // Radius of the run-out area: round(0.86 R) / 2.
    static double runOutRadius(double radius) noexcept;

    void paint(QPainter& painter, QSizeF size) const;
    // The vinyl drawn directly in a 2R box at the origin (what the cached layer holds).
    void draw(QPainter& painter) const;
};

}  // namespace orlun
