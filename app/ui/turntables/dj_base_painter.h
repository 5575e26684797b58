#pragma once
// The DJ player's base: the brushed-metal plinth (corner radius 16) in its finish, the large
// turned-metal platter with its mat and two rows of strobe dots (lit in the accent colours
// when glow is on). Below the record. Thread: main thread.

#include <QPointF>
#include <QSizeF>

#include "settings/setting_enums.h"

class QPainter;

namespace orlun {

struct DjBasePainter {
    DjFinish finish = DjFinish::black;
    bool glow = true;
    bool dark = true;

    bool operator==(const DjBasePainter& o) const noexcept {
        return finish == o.finish && glow == o.glow && dark == o.dark;
    }
    bool operator!=(const DjBasePainter& o) const noexcept { return !(*this == o); }

    // Number of brushing lines (x = 4.5, 7.5, ... below 396). noexcept.
    static int hairlines() noexcept;
    // Centre of strobe dot j of row r (row 0: 100 dots at radius 171.5; row 1: 96 at 166).
    static QPointF strobeDot(int row, int j) noexcept;

    void paint(QPainter& painter, QSizeF size) const;
    void draw(QPainter& painter) const;
};

}  // namespace orlun
