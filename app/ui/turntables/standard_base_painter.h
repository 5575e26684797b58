#pragma once
// The standard player's base: the rounded square plinth (corner radius 46) in one of seven
// body colours, dark or light shading by the body, the platter, and the glow ring when the
// glow switch is on. Below the record; cached per inputs and scale. Thread: main thread.

#include <QColor>
#include <QSizeF>
#include "settings/setting_enums.h"
#include "ui/turntables/std_body_colors.h"

class QPainter;

namespace orlun {

struct StandardBasePainter {
    bool dark = true;
    bool glow = true;
    bool playing = false;
    StdBody body = StdBody::auto_;

    bool operator==(const StandardBasePainter& o) const noexcept {
        return dark == o.dark && glow == o.glow && playing == o.playing && body == o.body;
    }
    bool operator!=(const StandardBasePainter& o) const noexcept { return !(*this == o); }

    // The body row; auto follows the interface (navy when dark, white when light). noexcept.
    static StdBodyColors colorsOf(StdBody body, bool dark) noexcept {
        return StdBodyColors::of(body, dark);
    }

    void paint(QPainter& painter, QSizeF size) const;
    // The base drawn directly in design coordinates (what the cached layer holds).
    void draw(QPainter& painter) const;
};

}  // namespace orlun
