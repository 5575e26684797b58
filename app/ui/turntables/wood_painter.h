#pragma once
// The wood plinth's finish over its texture: cream highlight along the top, shade along the
// bottom, the dark outer edge, the inlaid panel line, varnish sheen and vignette, and the
// common platter. Light woods (light, white) take lighter shading than the dark ones.
// Thread: main thread.

#include <QSizeF>

#include "settings/setting_enums.h"

class QPainter;

namespace orlun {

struct WoodPainter {
    WoodColor finish = WoodColor::oak;

    bool operator==(const WoodPainter& o) const noexcept { return finish == o.finish; }
    bool operator!=(const WoodPainter& o) const noexcept { return !(*this == o); }

    void paint(QPainter& painter, QSizeF size) const;
    void draw(QPainter& painter) const;
};

}  // namespace orlun
