/*
 * Builds the outline that the body and lid share, and turns the lid's angle into its transform and
 * openness.
 */
#include "ui/turntables/modern_geometry.h"

#include <QMatrix4x4>
#include <algorithm>

namespace orlun {

QPainterPath stad(double cy, double r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(180 - r, cy - r), QPointF(640 + r, cy + r)), r, r);
    return path;
}

QTransform lidMatrix(double deg) {
    QMatrix4x4 perspective;
    perspective(3, 2) = float(-1.0 / 1100.0);
    QMatrix4x4 m;
    // Steps apply to a point from last to first: hinge to origin, turn, back by 440, perspective
    // about (200, 206).
    m.translate(200, 206);
    m *= perspective;
    m.translate(440, 0);
    m.rotate(float(deg), 0, 1, 0);
    m.translate(-640, -206);
    return m.toTransform();
}

// An angle of 11 gives 0.5; 22 or more gives 1.
double lidOpenness(double deg) noexcept { return std::clamp(deg / 22.0, 0.0, 1.0); }

}  // namespace orlun
