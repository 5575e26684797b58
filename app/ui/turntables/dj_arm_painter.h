#pragma once
// The DJ player's S-shaped tonearm turned by `angle` degrees (clockwise) about its pivot
// (346, 74): counterweight with grooves and scale ring, the curved tube (one path kept for
// the process), the head collar and the headshell with its cartridge, whose stripe is lit in
// the accent when glow is on. Above the record, below the pivot. Thread: main thread.

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace orlun {

struct DjArmPainter {
    static constexpr QPointF pivot{346, 74};
    static constexpr QPointF headMount{289, 286};

    double angle = -18;  // degrees
    bool glow = true;
    bool dark = true;

    bool operator==(const DjArmPainter& o) const noexcept {
        return angle == o.angle && glow == o.glow && dark == o.dark;
    }
    bool operator!=(const DjArmPainter& o) const noexcept { return !(*this == o); }

    // The arm's S curve from the pivot to the head mount, made once.
    static const QPainterPath& armPath();
    // Where the stylus lies in the design space for an arm angle. noexcept.
    static QPointF stylusAt(double angle) noexcept;

    void paint(QPainter& painter, QSizeF size) const;
    void draw(QPainter& painter) const;
};

}  // namespace orlun
