#pragma once
// Helpers of the body painter tests: the process-wide glow colour reset around a test, and
// a painter rendered in the 400 design square at a device pixel ratio.

#include <QImage>
#include <cmath>
#include <optional>

#include "support/offscreen_render.h"
#include "ui/nowplaying/turntable_paint.h"

namespace orlun::test {

struct GlowColour {
    explicit GlowColour(std::optional<QColor> c = std::nullopt) { setCurrentGlowColor(c); }
    ~GlowColour() { setCurrentGlowColor(std::nullopt); }
};

// Renders `painter` with the design square fitted into 400 x 400 logical pixels, on a canvas
// of `width` logical pixels (the modern player reaches to x 710).
template <typename Painter>
QImage renderDesign(const Painter& painter, double dpr, double width = 400) {
    return renderAt(dpr, QSizeF(width, 400), [&](QPainter& p) { painter.paint(p, QSizeF(400, 400)); });
}

inline double distanceFromRecord(QPointF at) {
    return std::hypot(at.x() - recordCentre.x(), at.y() - recordCentre.y());
}

}  // namespace orlun::test
