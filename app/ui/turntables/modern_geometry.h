#pragma once
// The modern player's shapes: the stadium (pill) of the body and lid, whose left end is
// centred on the record's x (180) and right end on x 640, and the perspective transform of
// the lid layer for a lid angle (the lid turns about the vertical line x = 640 toward the
// viewer). Thread: any; nothing throws beyond allocation.

#include <QPainterPath>
#include <QTransform>

namespace orlun {

// The rectangle (180 - r, cy - r)-(640 + r, cy + r) with corner radius r.
QPainterPath stad(double cy, double r);

// The lid layer's transform for a lid angle in degrees: identity at 0; a lid point (x, y)
// shows at ((u cos t + 440) / w + 200, v / w + 206) with u = x - 640, v = y - 206 and
// w = 1 + u sin t / 1100.
QTransform lidMatrix(double deg);

// The lid painter's openness for a lid angle: deg / 22 clamped to 0..1. noexcept.
double lidOpenness(double deg) noexcept;

}  // namespace orlun
