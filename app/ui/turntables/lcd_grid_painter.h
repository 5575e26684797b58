#pragma once
// The display's panel and its unlit dots: the background (the blue one dimmed while
// loading), a soft radial light, and every cell of the grid faintly in the ink colour. The
// grid's path is shared by all displays, kept per geometry (at most 9). Drawn in design
// coordinates (the lid layer). Thread: main thread.

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

#include "settings/setting_enums.h"
#include "ui/turntables/lcd_colors.h"
#include "ui/turntables/lcd_geom.h"

class QPainter;

namespace orlun {

struct LcdGridPainter {
    LcdColor color = LcdColor::warm;
    bool loading = false;
    LcdGeom geom = LcdGeom::at(0, {});

    bool operator==(const LcdGridPainter& o) const noexcept {
        return color == o.color && loading == o.loading && geom == o.geom;
    }
    bool operator!=(const LcdGridPainter& o) const noexcept { return !(*this == o); }

    // The panel's fill: the background, for blue while loading mixed 72 % from black to it.
    QColor panelColor() const;
    void paint(QPainter& painter) const;

    // The unlit grid's path for a geometry, from the shared cache.
    static QPainterPath gridPath(const LcdGeom& geom);
    static int cachedPaths() noexcept;
};

}  // namespace orlun
