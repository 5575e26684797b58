#pragma once
// Painters of the band's two thin bars: the volume bar and the small band's seek strip
// (with its knob). Values; thread: main thread.

#include <QColor>
#include <QSizeF>

class QPainter;

namespace orlun {

struct VolPainter {
    double value = 0;  // 0..1
    QColor track;
    QColor fill;
    void paint(QPainter& painter, QSizeF size) const;
};

struct ThinSeekPainter {
    double value = 0;  // 0..1
    QColor track;
    QColor fill;
    static constexpr double knobRadius = 7;
    // The knob's centre x in a strip `width` wide.
    static double knobX(double value, double width) noexcept;
    void paint(QPainter& painter, QSizeF size) const;
};

}  // namespace orlun
