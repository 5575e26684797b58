#pragma once
// The DJ player's arm pivot, drawn over the root of the arm: the well, the height collar
// with its scale, the cap, the spindle (with an accent halo when glow is on) and the small
// knob left of it. Thread: main thread.

#include <QSizeF>

#include "settings/setting_enums.h"

class QPainter;

namespace orlun {

struct DjPivotPainter {
    DjFinish finish = DjFinish::black;
    bool glow = true;
    bool dark = true;

    bool operator==(const DjPivotPainter& o) const noexcept {
        return finish == o.finish && glow == o.glow && dark == o.dark;
    }
    bool operator!=(const DjPivotPainter& o) const noexcept { return !(*this == o); }

    void paint(QPainter& painter, QSizeF size) const;
    void draw(QPainter& painter) const;
};

}  // namespace orlun
