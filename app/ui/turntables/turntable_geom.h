#pragma once
// Where a turntable's record lies in its 400 x 400 design space, and where the animal that
// runs on it stands: the players (and any record drawn alone) centre (180, 206), radius
// 158; the bare kinds (none, jacket) centre (200, 200), radius 188. Thread: any; noexcept.

#include <QPointF>
#include <QRectF>

#include "settings/setting_enums.h"
#include "ui/animal_escape/animal_spot.h"

namespace orlun {

struct TurntableGeom {
    QPointF centre{180, 206};
    double radius = 158;

    // The record's square box. noexcept.
    QRectF box() const noexcept {
        return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    }
    // The geometry of a kind; `recordOnly` puts bare kinds at the players' geometry.
    static TurntableGeom of(PlayerKind kind, bool recordOnly = false) noexcept;
};

// The animal's foot point in design units for a record geometry and an angle (0 at the
// bottom, clockwise): 7 units inside the rim. noexcept.
QPointF animalFoot(const TurntableGeom& geom, double angle) noexcept;

}  // namespace orlun
