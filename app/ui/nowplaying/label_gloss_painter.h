#pragma once
// The thin dark ring over the record label's picture, inside the label's circular clip.
// Thread: main thread.

#include <QSizeF>

class QPainter;

namespace orlun {

struct LabelGlossPainter {
    bool operator==(const LabelGlossPainter&) const noexcept { return true; }
    bool operator!=(const LabelGlossPainter&) const noexcept { return false; }
    // A circle of radius w / 2 - 0.75 (w: the box's width), 1.5 wide, 0x1F000000.
    void paint(QPainter& painter, QSizeF size) const;
};

}  // namespace orlun
