#pragma once
// The dot grid of the modern player's display: the panel (268.5, 166)-(395.5, 196) of the
// design space, and the grid laid in it for a device scale (device pixels per design unit)
// and the display's origin in device pixels. From 1.2 x scale >= 2 the grid snaps to whole
// device pixels (a pitch of whole pixels, dots a gap smaller, the grid centred by whole
// pixels); below that it is 105 x 25 dots at a pitch of 1.2 units. Thread: any.

#include <QPointF>
#include <QRectF>

namespace orlun {

struct LcdGeom {
    bool snapped = false;
    int columns = 0;
    int rows = 0;
    double pitch = 0;  // design units
    double dot = 0;    // side of one dot, design units
    double left = 0;   // the grid's top left corner, design units
    double top = 0;

    static constexpr QRectF panel{268.5, 166, 127, 30};
    static constexpr double panelRadius = 4;

    // The grid for `scale` device pixels per unit and the display's top left corner at
    // `origin` device pixels. noexcept.
    static LcdGeom at(double scale, QPointF origin) noexcept;

    bool operator==(const LcdGeom& o) const noexcept {
        return snapped == o.snapped && columns == o.columns && rows == o.rows &&
               pitch == o.pitch && dot == o.dot && left == o.left && top == o.top;
    }
    bool operator!=(const LcdGeom& o) const noexcept { return !(*this == o); }
};

}  // namespace orlun
