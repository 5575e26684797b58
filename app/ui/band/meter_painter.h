#pragma once
// Paints the level meter: a row of thin bars, tallest in the middle, the bands mirrored
// about the centre (lowest frequencies in the middle). Value class; thread: main thread.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

class QPainter;

namespace orlun {

class MeterGlow;

struct MeterPainter {
    int count = 8;                 // bars
    std::vector<double> levels;    // one per band, ceil(count / 2) expected
    bool dark = true;
    std::optional<QColor> color;   // none: the palette's own meter colours

    // The fixed share of bar i in its height (0.18 .. 1).
    static double shapeOf(int i, int count) noexcept;
    // The band that bar i shows.
    static int bandOf(int i, int count) noexcept;
    // Bar i's rectangle in an area of `size`.
    QRectF barRect(int i, QSizeF size) const;

    // `kept`: the layer and glow pictures a view keeps from frame to frame (a fresh set
    // when none).
    void paint(QPainter& painter, QSizeF size) const;
    void paint(QPainter& painter, QSizeF size, MeterGlow& kept) const;
};

}  // namespace orlun
