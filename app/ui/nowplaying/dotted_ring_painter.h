#pragma once
// The ring of 200 dots shown around a bare record when no player body is drawn, in the
// 400 x 400 design space fitted to the canvas. Thread: main thread.

#include <QSizeF>

class QPainter;

namespace orlun {

struct DottedRingPainter {
    static constexpr int dots = 200;
    static constexpr double ringRadius = 194.5;
    static constexpr double dotRadius = 1.5;

    bool operator==(const DottedRingPainter&) const noexcept { return true; }
    bool operator!=(const DottedRingPainter&) const noexcept { return false; }
    void paint(QPainter& painter, QSizeF size) const;
};

}  // namespace orlun
