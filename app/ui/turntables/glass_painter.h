#pragma once
// GlassPainter: the glass disc of the play button in an accent colour: a lit radial body, a
// glow rising from below, a soft inner light along the bottom edge, a hairline along the
// top, the rim and an elliptical highlight. Thread: main thread.

#include <QColor>
#include <QSizeF>

class QPainter;

namespace orlun {

struct GlassPainter {
    QColor accent = QColor::fromRgba(0xFF38B6FF);

    bool operator==(const GlassPainter&) const = default;
    void paint(QPainter& painter, QSizeF size) const;
};

}  // namespace orlun
