#pragma once
// The still light over a spinning record: two narrow sweep reflections (near eleven and near
// five o'clock), a shade along the lower edge and a faint rim, in a square of the record's
// size laid over it. Painted once per size and device scale into the layer cache.
// Thread: main thread.

#include <QSizeF>

class QPainter;

namespace orlun {

struct SheenPainter {
    bool operator==(const SheenPainter&) const noexcept { return true; }
    bool operator!=(const SheenPainter&) const noexcept { return false; }
    void paint(QPainter& painter, QSizeF size) const;
    // The sheen of a disc of radius r drawn directly in a 2r box at the origin.
    static void draw(QPainter& painter, double r);
};

}  // namespace orlun
