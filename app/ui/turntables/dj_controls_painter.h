#pragma once
// The DJ player's controls at the plinth's edges: the lamp (lit in the accent when glow is
// on), the start switch, the knob, the pitch scale, slot and fader (always at the centre).
// Above the record. Thread: main thread.

#include <QSizeF>

#include "settings/setting_enums.h"

class QPainter;

namespace orlun {

struct DjControlsPainter {
    DjFinish finish = DjFinish::black;
    bool glow = true;
    bool dark = true;

    bool operator==(const DjControlsPainter& o) const noexcept {
        return finish == o.finish && glow == o.glow && dark == o.dark;
    }
    bool operator!=(const DjControlsPainter& o) const noexcept { return !(*this == o); }

    void paint(QPainter& painter, QSizeF size) const;
    void draw(QPainter& painter) const;
};

}  // namespace orlun
