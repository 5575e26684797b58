/*
 * Chooses the record's circle and finds a point just inside its rim.
 */
#include "ui/turntables/turntable_geom.h"

#include <cmath>

namespace orlun {

TurntableGeom TurntableGeom::of(PlayerKind kind, bool recordOnly) noexcept {
    if (recordOnly || (kind != PlayerKind::none && kind != PlayerKind::jacket)) return {};
    return {QPointF(200, 200), 188};
}

QPointF animalFoot(const TurntableGeom& geom, double angle) noexcept {
    const double r = geom.radius - 7;
    // Y grows downward, so angle 0 gives (200, 381) on a bare record.
    return {geom.centre.x() - std::sin(angle) * r, geom.centre.y() + std::cos(angle) * r};
}

}  // namespace orlun
