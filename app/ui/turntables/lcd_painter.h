#pragma once
// The display's lit dots: one path of squares for the lit cells inside the grid, its shadow
// one device pixel (snapped) or 0.2 of a dot down and right, the dots in the ink colour, and
// a faint glare strip over the top of the panel. Drawn in design coordinates.
// Thread: main thread.

#include <QList>
#include <QPoint>

#include "settings/setting_enums.h"
#include "ui/turntables/lcd_geom.h"

class QPainter;

namespace orlun {

struct LcdPainter {
    LcdColor color = LcdColor::warm;
    QList<QPoint> cells;
    LcdGeom geom = LcdGeom::at(0, {});
    double scale = 0;  // device pixels per design unit

    bool operator==(const LcdPainter& o) const noexcept {
        return color == o.color && cells == o.cells && geom == o.geom && scale == o.scale;
    }
    bool operator!=(const LcdPainter& o) const noexcept { return !(*this == o); }

    void paint(QPainter& painter) const;
};

}  // namespace orlun
